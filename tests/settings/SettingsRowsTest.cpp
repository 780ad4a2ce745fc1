// The settings rows: where a row's trailing parts go, a switch row's one flip per click, and the
// switch's palettes and border.

#include "design/BlueRedToggleStyle.h"
#include "design/MenuRow.h"
#include "design/Look.h"
#include "design/MenuToggleRow.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "account/AuthManager.h"
#include "settings/SettingsRows.h"
#include "support/AwaitTask.h"
#include "support/KeychainTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// Checks the settings rows as bare widgets, through their geometry getters, their signals and the
// pixels they paint. A row is given a size before its rectangles are read, because the trailing
// parts are placed from the row's width. The palette test asks the style struct directly and
// builds no widget. The last test stores a profile in the keychain and awaits the auth status
// first, since both authenticate rows take the slug from that one manager.
TEST(SettingsRows, aRowDrawsItsBadgeBeforeItsChevronAndTheLabelRunsToWhatFollows)
{
    const struct {
        const char *name;
        std::optional<QString> badge;
        bool chevron;
    } cases[] = {{"both", QStringLiteral("~/api"), true},
                 {"badge", QStringLiteral("~/api"), false},
                 {"chevron", std::nullopt, true},
                 {"neither", std::nullopt, false}};
    for (const auto &c : cases) {
        MenuRow row(QStringLiteral("terminal-code"), QStringLiteral("Manage workspace"), [] {}, false, false, c.badge,
                    c.chevron);
        row.resize(490, row.sizeHint().height());
        // A part the row was not given must report an empty rectangle, and a given part a filled
        // one.
        EXPECT_EQ(row.badgeRect().isEmpty(), !c.badge) << c.name;
        EXPECT_EQ(row.chevronRect().isEmpty(), !c.chevron) << c.name;
        if (c.badge && c.chevron)
            EXPECT_LE(row.badgeRect().right(), row.chevronRect().left()) << c.name;
        // The trailing part nearest the label bounds it; without one the label runs to the padding.
        const qreal limit = c.badge ? row.badgeRect().left()
                                    : (c.chevron ? row.chevronRect().left() : row.width() - 12.0);
        EXPECT_LE(row.labelRect().right(), limit) << c.name;
        // The label may stop short of its limit by a 12 px gap, plus half a pixel for rounding.
        // With neither part the limit is 490 - 12 = 478, so the right edge must lie between 465.5
        // and 478.
        EXPECT_GE(row.labelRect().right(), limit - 12.5) << c.name;
    }
}

TEST(SettingsRows, aClickAnywhereOnASwitchRowFlipsItOnce)
{
    // Starts off, so the first click must report true and the second false.
    MenuToggleRow row(QStringLiteral("mute"), QStringLiteral("Mute notifications"), false);
    row.resize(490, row.sizeHint().height());
    row.show();
    QSignalSpy toggled(&row, &MenuToggleRow::toggled);
    // On the switch itself, then on the label.
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.switchRect().center().toPoint());
    // A click handled by both the switch and the row would flip twice, leaving 2 signals here and
    // the row off again.
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(row.isOn());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(60, row.height() / 2));
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
    EXPECT_FALSE(row.isOn());
}

TEST(SettingsRows, aSwitchRowInTheMenuBarPanelDrawsItsLabelInThePanelsTextColour)
{
    // The menu-bar panel's fill is light; the island's is black. The same row sits in both.
    const struct {
        const char *name;
        Look look;
        QColor fill;
    } cases[] = {{"menu-bar panel", Look::native, QColor(236, 236, 236)}, {"island", Look::custom, Qt::black}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget surface;
        // The look is set on the surface alone; the row has to find it through its parents once
        // the page is put in.
        Looks::setSurfaceLook(&surface, c.look);
        QPalette palette = surface.palette();
        palette.setColor(QPalette::Window, c.fill);
        surface.setPalette(palette);
        surface.setAutoFillBackground(true);
        // Built apart, as a page is, and put into the surface afterwards.
        auto *page = new QWidget;
        auto *row = new MenuToggleRow(QStringLiteral("stack"), QStringLiteral("MCP Proxy"), true, 12, page);
        row->grab();   // painted once while the page has no surface yet
        // Whatever colour the first painting settled on must give way here to the one that suits
        // this surface.
        page->setParent(&surface);
        surface.resize(400, row->sizeHint().height());
        // No layout manages these widgets, so page and row are stretched over the surface by hand.
        page->resize(surface.size());
        row->resize(surface.size());
        surface.show();
        const QImage shot = surface.grab().toImage();
        // The label's strongest ink against the fill: text must stand out by a wide margin.
        const QRect label(40, 0, 150, shot.height());
        int strongest = 0;
        // QRect::right() and bottom() name the last pixel inside, 189 for a width of 150 from x
        // 40, hence the <= in both loops.
        for (int y = label.top(); y <= label.bottom(); ++y) {
            for (int x = label.left(); x <= label.right(); ++x)
                strongest = std::max(strongest, std::abs(qGray(shot.pixel(x, y)) - qGray(c.fill.rgb())));
        }
        // Tells the right ink from the wrong one: on the 236 grey, black ink differs by 236 but
        // white ink by just 19.
        EXPECT_GT(strongest, 150);
    }
}

TEST(SettingsRows, theSwitchPalettesAndBorder)
{
    const QPalette palette = QApplication::palette();
    const BlueRedToggleStyle glass{true, false};
    const BlueRedToggleStyle nativeStill{false, false};
    const BlueRedToggleStyle nativeHovered{false, true};
    QColor blue = Tokens::color(ColorToken::tokenBlue);
    // The token's own alpha is scaled, not replaced: 1.0 becomes 0.8 and 0.5 would become 0.4.
    blue.setAlphaF(blue.alphaF() * 0.8f);
    EXPECT_EQ(glass.trackColor(true, palette), blue);
    EXPECT_EQ(glass.trackColor(false, palette), Tokens::white(0.16));
    EXPECT_EQ(nativeStill.trackColor(false, palette), Tokens::color(ColorToken::surfaceTertiary));
    // The native "on" colour is not pinned to a value; it has to differ from "off" so that the two
    // states can be told apart.
    EXPECT_NE(nativeStill.trackColor(true, palette), nativeStill.trackColor(false, palette));
    // The glass switch has its border with and without hover, the native one just while hovered.
    EXPECT_TRUE(glass.hasBorder());
    EXPECT_TRUE((BlueRedToggleStyle{true, true}.hasBorder()));
    EXPECT_FALSE(nativeStill.hasBorder());
    EXPECT_TRUE(nativeHovered.hasBorder());
}

} // namespace

namespace {

class AuthenticateRows : public test::MemoryKeychainTest {};

TEST_F(AuthenticateRows, aLongOrganisationNameIsCutAndNeverHidesTheTitle)
{
    // The organisation's slug as the profile has it: 70 characters, longer than the row.
    const QString slug = QStringLiteral("acme-incident-response-platform-engineering-and-operations-europe-west").left(70);
    // left(70) can shorten the literal but not lengthen it, so this catches an edit that makes the
    // slug too short.
    ASSERT_EQ(slug.size(), 70);
    storeDocument({{u"profiles"_s, QJsonArray{QJsonObject{{u"name"_s, u"default"_s},
                                                          {u"api_key"_s, u"key"_s},
                                                          {u"user_id"_s, u"user-1"_s},
                                                          {u"organisation_id"_s, u"org-1"_s},
                                                          {u"organisation_slug"_s, slug}}}}});
    // Comes after the document is stored and before the manager loads, so that the load does not
    // answer from a profile cached earlier in the process.
    KeychainProfileHelper::testing::resetCache();
    AuthManager manager;
    ASSERT_TRUE(test::awaitTask(manager.loadAuthStatus()).ok());
    // The manager keeps the whole slug, so a shorter text further down is the row's own doing.
    ASSERT_EQ(manager.organisationSlug(), slug);

    // Both rows are handled as plain QWidget pointers, and each case casts back to its own class.
    // static_cast checks nothing at run time, so `make` and the two getters of a case must name
    // the same class.
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        QFont font;
        std::function<QRectF(QWidget *)> titleRect;
        std::function<QString(QWidget *)> shownSlug;
    };
    const QList<Case> cases{
        {"island", [&] { return new AuthenticateRow(&manager); }, interFont(13, FontWeight::regular),
         [](QWidget *w) { return static_cast<AuthenticateRow *>(w)->titleRect(); },
         [](QWidget *w) { return static_cast<AuthenticateRow *>(w)->shownSlug(); }},
        {"menu-bar panel", [&] { return new NativeAuthenticateRow(&manager); }, sfFont(13, FontWeight::regular),
         [](QWidget *w) { return static_cast<NativeAuthenticateRow *>(w)->titleRect(); },
         [](QWidget *w) { return static_cast<NativeAuthenticateRow *>(w)->shownSlug(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings menus' widths, and one narrower than the title with its slug.
        for (const int width : {260, 200}) {
            // The new row has no parent, so the pointer owns it and frees it before the next
            // width.
            std::unique_ptr<QWidget> row(c.make());
            row->resize(width, row->sizeHint().height());
            const QRectF title = c.titleRect(row.get());
            // The title must keep its full text width; the half pixel allows for rounding.
            EXPECT_GE(title.width() + 0.5, Painting::textWidth(c.font, u"Re-authenticate"_s)) << width;
            const QString shown = c.shownSlug(row.get());
            EXPECT_NE(shown, slug);
            // An empty slug is accepted: where the room is too small the row may leave it out, but
            // it may not squeeze the title.
            if (!shown.isEmpty()) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                // Without its last character, the ellipsis, the shown text must be the start of
                // the slug: "acme-inc…" passes as "acme-inc".
                EXPECT_TRUE(slug.startsWith(shown.chopped(1))) << shown.toStdString();
                // The cut slug has to fit to the right of the title: with the title ending at 130
                // in a 200 px row, 70 px are left.
                EXPECT_LE(Painting::textWidth(c.font, shown), width - title.right());
            }
            // Spaces in the case name become hyphens, giving for instance
            // "authenticate-row-long-slug-menu-bar-panel-260.png".
            row->grab().save(QStringLiteral(QUELLIX_SCREENSHOT_DIR "/authenticate-row-long-slug-") + QString::fromLatin1(c.name).replace(u' ', u'-') + u'-' + QString::number(width) + u".png"_s);
        }
    }
}

} // namespace
