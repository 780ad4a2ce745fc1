/*
 * Checks the notice banner's colours, icon, taps and hover in both looks, and the avatar's way
 * from an address to a picture or a fallback icon. The avatar cases give the shared loader a
 * fetcher that records the address and keeps the callback, so the test decides when a picture
 * arrives and whether it is a null one. Avatars with the same address share one request and its
 * result. Because the loader outlives a case, the fixture resets it before and after. Decoding is
 * checked apart from fetching, on bytes handed straight to the loader.
 */
#include "DesignTestSupport.h"
#include "design/Avatar.h"
#include "design/NoticeBannerView.h"
#include "design/Tokens.h"
#include "model/Escalation.h"
#include "model/PluginNotice.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace quellix {
namespace {

class BannerTest : public test::DesignTest {};

TEST_F(BannerTest, ColourAndIconTable)
{
    // Native colours depend on the palette, so the expected values and the calls below must use
    // the same one.
    const QPalette pal = QApplication::palette();
    QColor blue16 = Tokens::native(NativeColor::systemBlue, pal);
    blue16.setAlphaF(0.16);
    QColor blue25 = Tokens::native(NativeColor::systemBlue, pal);
    blue25.setAlphaF(0.25);
    // One row holds a style in one look, checked idle and hovered; `system` is the second half of
    // the pair that icon() returns.
    struct Case {
        BannerStyle style;
        Look look;
        QColor idle, hovered, icon;
        const char *iconName;
        bool system;
    };
    const Case cases[] = {
        {BannerStyle::info, Look::native, blue16, blue25, Tokens::color(ColorToken::tokenBlue), "info", false},
        {BannerStyle::info, Look::custom, QColor(23, 37, 84), QColor(31, 58, 138), QColor(0, 120, 240), "info", false},
        {BannerStyle::error, Look::native, QColor(254, 226, 226), QColor(254, 202, 202),
         Tokens::native(NativeColor::systemRed, pal), "info", false},
        {BannerStyle::error, Look::custom, QColor(84, 23, 23), QColor(138, 31, 31), Tokens::color(ColorToken::tokenRed),
         "exclamationmark.triangle.fill", true},
    };
    for (const Case &c : cases) {
        // rgba() compares 8-bit channels. QColor's own == also compares the colour spec and the
        // 16-bit channels, so two colours that paint alike could count as different.
        EXPECT_EQ(NoticeBannerView::backgroundColor(c.style, c.look, false, pal).rgba(), c.idle.rgba());
        EXPECT_EQ(NoticeBannerView::backgroundColor(c.style, c.look, true, pal).rgba(), c.hovered.rgba());
        EXPECT_EQ(NoticeBannerView::iconColor(c.style, c.look, pal), c.icon);
        const auto [name, system] = NoticeBannerView::icon(c.style, c.look);
        EXPECT_EQ(name, QString::fromLatin1(c.iconName));
        EXPECT_EQ(system, c.system);
    }
}

TEST_F(BannerTest, TapAndCloseFollowTheBannerAction)
{
    for (Look look : {Look::custom, Look::native}) {
        QWidget root;
        Looks::setSurfaceLook(&root, look);
        int dismissed = 0, taps = 0, closes = 0;

        NoticeBannerView error(BannerStyle::error, QStringLiteral("Something went wrong, please try again"),
                               [&] { ++dismissed; }, &root);
        // No layout sizes the banner here, and the click below at (60, 10) has to land inside it.
        error.resize(360, error.heightForWidth(360));
        EXPECT_FALSE(error.hasLink());
        ASSERT_TRUE(error.hasCloseButton());
        root.show();
        test::click(&error, QPointF(60, 10));  // the body ignores taps
        EXPECT_EQ(dismissed, 0);
        // The button is found by its object name, so renaming it in the view makes findChild
        // return null here.
        test::click(error.findChild<QAbstractButton *>(QStringLiteral("bannerClose")));
        EXPECT_EQ(dismissed, 1);

        PluginNotice notice;
        // The empty close callback is what leaves out the close button; the tap callback brings
        // the link.
        NoticeBannerView noClose(notice, [&] { ++taps; }, {}, &root);
        noClose.resize(360, noClose.heightForWidth(360));
        // The root is already visible, and Qt keeps a child added to a visible parent hidden until
        // it is shown itself.
        noClose.show();
        EXPECT_EQ(noClose.message(), QStringLiteral("Multiple Quellix MCPs authorized"));
        EXPECT_EQ(noClose.style(), BannerStyle::info);
        EXPECT_FALSE(noClose.hasCloseButton());
        ASSERT_TRUE(noClose.hasLink());
        test::click(&noClose, QPointF(60, 10));
        test::click(noClose.findChild<QAbstractButton *>(QStringLiteral("bannerLink")));
        // One tap from the body and one from the link make 2. The link's click must not also count
        // as a click on the body around it, which would give 3.
        EXPECT_EQ(taps, 2);

        NoticeBannerView withClose(notice, [&] { ++taps; }, [&] { ++closes; }, &root);
        withClose.resize(360, withClose.heightForWidth(360));
        withClose.show();
        test::click(withClose.findChild<QAbstractButton *>(QStringLiteral("bannerClose")));
        EXPECT_EQ(closes, 1);
        // Still 2 from the banner before: the close click must not reach the body's tap callback.
        EXPECT_EQ(taps, 2);
    }
}

TEST_F(BannerTest, HoverChangesOnlyTheBackgroundAndLongTextWrapsOnlyInTheNativeLook)
{
    const QString longText = QStringLiteral("The connection to the service failed while recording your answer; "
                                            "please check the network and try the action once more");
    // Only `native` is given a look, so this case relies on custom being the default. The parents
    // are declared before the banners, so the banners are destroyed first and the parents do not
    // delete objects on the stack.
    QWidget custom, native;
    Looks::setSurfaceLook(&native, Look::native);
    NoticeBannerView a(BannerStyle::error, longText, [] {}, &custom);
    NoticeBannerView b(BannerStyle::error, longText, [] {}, &native);
    NoticeBannerView shortNative(BannerStyle::error, QStringLiteral("Failed"), [] {}, &native);
    // At the same 300 pixels the long text is taller than the short one, so it wrapped. In the
    // custom look the height is the same at 300 and at 900, so it stays on one line.
    EXPECT_GT(b.heightForWidth(300), shortNative.heightForWidth(300));
    EXPECT_EQ(a.heightForWidth(300), a.heightForWidth(900));
    custom.show();
    test::hoverEnter(&a);
    EXPECT_TRUE(a.isHovered());
    test::hoverLeave(&a);
    EXPECT_FALSE(a.isHovered());
}

// Holds back the answers to picture requests, so a case can look at an avatar before, after and
// without its picture.
class AvatarTest : public test::DesignTest {
protected:
    void SetUp() override
    {
        // Forgets what an earlier case loaded; a picture still kept for an address would mean no
        // fetch, and the counts below would be off.
        AvatarLoader::instance().reset();
        // The lambda captures the fixture, so it must not stay in the loader after the case;
        // TearDown takes it out.
        AvatarLoader::instance().setFetcher([this](const QUrl &url, std::function<void(QImage)> done) {
            fetched << url;
            pending << std::move(done);
        });
    }
    void TearDown() override
    {
        AvatarLoader::instance().setFetcher({});
        AvatarLoader::instance().reset();
    }
    // Grows in step with `pending`: pending[i] answers the request for fetched[i].
    QList<QUrl> fetched;
    QList<std::function<void(QImage)>> pending;
};

TEST_F(AvatarTest, OnlyHttpsAddressesAreLoadedAndEachOnlyOnce)
{
    struct Case {
        std::optional<QString> url;
        bool loads;
    };
    // Refused are a missing address, an empty one, plain http, a local file and an https address
    // with a raw space. Only the last row may reach the fetcher.
    const Case cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("http://pics.example/a.png"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("https://pics.example/a b.png"), false},
        {QStringLiteral("https://pics.example/a.png"), true},
    };
    for (const Case &c : cases) {
        // Avatar::user hands back a raw pointer that the caller owns here.
        std::unique_ptr<Avatar> avatar(Avatar::user(c.url, 24));
        EXPECT_EQ(avatar->loadableURL().has_value(), c.loads) << c.url.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(avatar->fallbackIcon(), QStringLiteral("person.fill"));
        EXPECT_EQ(avatar->size(), QSize(24, 24));
    }
    // Counted over the whole loop: one request for six rows shows that the refused addresses were
    // not fetched.
    ASSERT_EQ(fetched.size(), 1);

    // A second avatar of the same address waits for the same fetch; the picture then shows in both.
    Avatar first(QStringLiteral("https://pics.example/b.png"), QStringLiteral("person.fill"), 14);
    Avatar second(QStringLiteral("https://pics.example/b.png"), QStringLiteral("person.fill"), 14);
    // One request for a.png from the loop and one for b.png; `second` added none.
    ASSERT_EQ(fetched.size(), 2);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The last callback belongs to b.png. It is called once, yet both waiting avatars must change.
    pending.last()(picture);
    EXPECT_TRUE(first.showsPicture());
    EXPECT_TRUE(second.showsPicture());
    // Created after the arrival, so it has to show the kept picture from the start, without a
    // third request.
    Avatar third(QStringLiteral("https://pics.example/b.png"), QStringLiteral("person.fill"), 14);
    EXPECT_TRUE(third.showsPicture());
    EXPECT_EQ(fetched.size(), 2);
}

TEST_F(AvatarTest, AFailedPictureKeepsTheFallbackAndIsNotFetchedAgain)
{
    Avatar avatar(QStringLiteral("https://pics.example/broken.png"), QStringLiteral("person.fill"), 24);
    ASSERT_EQ(pending.size(), 1);
    // A null image is how a failed fetch is reported to the loader.
    pending[0](QImage());
    EXPECT_FALSE(avatar.showsPicture());
    avatar.update();
    // The failure is remembered for the address, so a new avatar keeps the fallback and the count
    // stays at 1.
    Avatar again(QStringLiteral("https://pics.example/broken.png"), QStringLiteral("person.fill"), 24);
    EXPECT_FALSE(again.showsPicture());
    EXPECT_EQ(fetched.size(), 1);
}

TEST_F(AvatarTest, DownloadedBytesDecodeOnlyToPicturesOfAvatarSize)
{
    // Encodes a real PNG of the given size in memory, so the decoder meets true headers and no
    // fixture files are needed.
    auto png = [](QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        QSize expected;  // invalid: refused
    };
    // 1000x500 is scaled by 256/1000 to 256x128, keeping its proportions. 5000x8 has few pixels
    // but is refused, as the limit holds for a side, not for the area. A PNG's signature and
    // header chunk take 33 bytes, so the 40 bytes left still tell the size while the pixels are
    // missing.
    const Case cases[] = {
        {"small picture kept as it is", png({64, 64}), {64, 64}},
        {"large picture scaled to fit 256", png({1000, 500}), {256, 128}},
        {"side beyond 4096 refused unread", png({5000, 8}), {}},
        {"not a picture", QByteArrayLiteral("<html>not found</html>"), {}},
        {"empty body", QByteArray(), {}},
        {"truncated picture", png({64, 64}).left(40), {}},
    };
    for (const Case &c : cases) {
        const QImage image = AvatarLoader::decode(c.bytes);
        // A null QImage has the size 0x0, while a default QSize is -1x-1; the conversion makes
        // refused pictures equal to the `{}` in the table.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.expected) << c.what;
    }
}

TEST_F(AvatarTest, PicturesOfTheUsualFormatsDecodeThroughTheirOwnHandlerAlone)
{
    // Qt left to guess a picture's format loads every image plugin to ask it, the SVG one (and
    // the SVG module) included, and they stay loaded for the rest of the run.
    auto imagePlugins = [] {
        // Linux lists here the files mapped into the process, so a loaded plugin shows up by its
        // path.
        QFile maps(QStringLiteral("/proc/self/maps"));
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        std::set<std::string> plugins;
        // A library is mapped in several pieces, and the set joins them into one name.
        // "/imageformats/" has 14 characters, so at + 14 is where the file name starts, as in
        // "libqjpeg.so".
        for (const QByteArray &line : maps.readAll().split('\n'))
            if (const qsizetype at = line.indexOf("/imageformats/"); at >= 0)
                plugins.insert(line.mid(at + 14).toStdString());
        return plugins;
    };
    // ctest runs each case in a process of its own; a run of the whole executable may have
    // loaded plugins in an earlier case.
    if (!imagePlugins().empty())
        GTEST_SKIP() << "image plugins were loaded before this case";
    struct Case {
        const char *file;
        QSize expected;
        // Every image plugin loaded once this picture and the ones before it are read.
        std::set<std::string> pluginsAfter;
    };
    // The order of the rows matters, since plugins stay loaded: the GIF row expects the JPEG
    // plugin too because the JPEG was read before it.
    const Case cases[] = {
        {"avatar.png", {6, 3}, {}},  // built into QtGui
        {"avatar.jpg", {6, 3}, {"libqjpeg.so"}},
        {"avatar.gif", {1, 1}, {"libqjpeg.so", "libqgif.so"}},
    };
    for (const Case &c : cases) {
        QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/pictures/") + QLatin1String(c.file));
        // Stops the case when a fixture is missing, which would otherwise look like a decoding
        // failure.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        // Only the bytes are passed, without the file name, so the format has to be found from the
        // content.
        const QImage image = AvatarLoader::decode(file.readAll());
        EXPECT_EQ(image.size(), c.expected) << c.file;
        EXPECT_EQ(imagePlugins(), c.pluginsAfter) << c.file;
    }
}

TEST_F(AvatarTest, APictureArrivingAfterItsAvatarIsGoneIsKeptWithoutHarm)
{
    {
        // The scope ends the avatar while its request is still unanswered.
        Avatar gone(QStringLiteral("https://pics.example/late.png"), QStringLiteral("person.fill"), 24);
    }
    ASSERT_EQ(pending.size(), 1);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The callback now has no avatar to update. The loader must still store the picture, which
    // `later` then shows without a second request.
    pending[0](picture);
    Avatar later(QStringLiteral("https://pics.example/late.png"), QStringLiteral("person.fill"), 24);
    EXPECT_TRUE(later.showsPicture());
    EXPECT_EQ(fetched.size(), 1);
}

TEST_F(AvatarTest, EscalationSourceBadgeByFirstMatchingRule)
{
    using Badge = EscalationSourceAvatar::Badge;
    // Can set several creators at once, which the rows below need to show which rule wins.
    auto escalation = [](bool user, bool workflow, bool alert, std::optional<QString> source) {
        Escalation e;
        if (user)
            e.creator.user = CreatorUser{QStringLiteral("a@example.com"), QStringLiteral("A"), std::nullopt};
        if (workflow)
            e.creator.workflow = CreatorWorkflow{QStringLiteral("Wf")};
        if (alert)
            e.creator.alert = CreatorAlert{QStringLiteral("Disk"), QStringLiteral("live_call")};
        e.sourceType = source;
        return e;
    };
    struct Case {
        Escalation escalation;
        Badge badge;
    };
    // Rows one to three show the order: a user wins over an alert, a workflow wins over an alert,
    // and an alert wins over the source type. The source type is compared with its case, so
    // "Live_Call" falls through to `other`.
    const Case cases[] = {
        {escalation(true, false, true, std::nullopt), Badge::user},
        {escalation(false, true, true, std::nullopt), Badge::workflowTile},
        {escalation(false, false, true, QStringLiteral("live_call")), Badge::alertTile},
        {escalation(false, false, false, QStringLiteral("live_call")), Badge::liveCall},
        {escalation(false, false, false, QStringLiteral("Live_Call")), Badge::other},
        {escalation(false, false, false, std::nullopt), Badge::other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscalationSourceAvatar::badgeFor(c.escalation), c.badge);

    EscalationSourceAvatar live(escalation(false, false, false, QStringLiteral("live_call")));
    EXPECT_EQ(live.size(), QSize(24, 24));
    EXPECT_EQ(live.findChild<Avatar *>()->fallbackIcon(), QStringLiteral("phone.fill"));
    EscalationSourceAvatar other(escalation(false, false, false, std::nullopt));
    EXPECT_EQ(other.findChild<Avatar *>()->fallbackIcon(), QStringLiteral("bell.badge.fill"));
    EscalationSourceAvatar tile(escalation(false, true, false, std::nullopt));
    // The tile keeps its inner avatar but hides it. isVisibleTo is needed because the tile itself
    // was never shown, so isVisible() would be false in any case.
    EXPECT_FALSE(tile.findChild<Avatar *>()->isVisibleTo(&tile));
    EXPECT_EQ(tile.tileIconColor(), QColor(Qt::white));
}

} // namespace
} // namespace quellix
