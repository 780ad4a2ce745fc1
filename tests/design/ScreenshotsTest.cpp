// Renders the shared widgets of both looks into PNG files under the build tree, so that a person
// can look at them, and fails when a widget draws nothing. Registered twice: offscreen with the
// other tests, and under Xvfb with the X11 platform (design_screenshots_xvfb).
#include "DesignTestSupport.h"
#include "design/Avatar.h"
#include "design/ButtonStyles.h"
#include "design/Dropdown.h"
#include "design/ExpandableText.h"
#include "design/IconButtons.h"
#include "design/IncidentReferenceLabel.h"
#include "design/IslandBody.h"
#include "design/IslandHeaderBar.h"
#include "design/MenuPrimitives.h"
#include "design/NoticeBannerView.h"
#include "design/Ornaments.h"
#include "design/Shimmer.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "model/Escalation.h"
#include "model/PluginNotice.h"
#include "support/ManualTimerSource.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quellix {
namespace {

// Each platform gets a directory of its own, so the offscreen run and the X11 run do not overwrite
// each other's pictures. mkpath() creates missing parents and accepts a directory that exists. Its
// result is not looked at here; if the directory could not be made, saving the picture fails in
// the test.
QString outputDir()
{
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR "/") + QGuiApplication::platformName();
    QDir().mkpath(dir);
    return dir;
}

// Pixels that differ from the sheet's background.
int drawnPixels(QWidget *w, const QColor &background)
{
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Adds up the differences of the three channels; alpha plays no part. A pixel that is
            // off by 8 in each gives 24 and is not counted, one off by 9 in each gives 27 and is.
            // Slight shading thus does not pass for drawing.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue()) > 24)
                ++n;
        }
    return n;
}

Incident screenshotIncident()
{
    Incident i;
    i.id = QStringLiteral("01HXINC");
    i.reference = QStringLiteral("INC-2481");
    i.slackChannelURL = QStringLiteral("https://chat.example/archives/C0123");
    return i;
}

// Kinds 0 to 3 each fill in one source: a user, a workflow, an alert or a live call. Any other
// number leaves the escalation at its defaults, so the loops up to 4 also draw the avatar for an
// unknown source.
Escalation escalation(int kind)
{
    Escalation e;
    if (kind == 0)
        e.creator.user = CreatorUser{QStringLiteral("a@example.com"), QStringLiteral("Ada"), std::nullopt};
    if (kind == 1)
        e.creator.workflow = CreatorWorkflow{QStringLiteral("Page on-call")};
    if (kind == 2)
        e.creator.alert = CreatorAlert{QStringLiteral("Disk full"), std::nullopt};
    if (kind == 3)
        e.sourceType = QStringLiteral("live_call");
    return e;
}

// Mixes a symbol icon, a template image and rows without an icon, so one menu shows the different
// row layouts. Both looks are drawn from this same list.
QList<DropdownSection> sections()
{
    return {{QStringLiteral("mine"), QStringLiteral("Participation"),
             {{QStringLiteral("participant"), QStringLiteral("I'm a participant"), DropdownIcon::system(QStringLiteral("person.fill")), true},
              {QStringLiteral("lead"), QStringLiteral("I'm the incident lead"), DropdownIcon::templateImage(QStringLiteral("user"))}}},
            {QStringLiteral("teams"), QStringLiteral("Teams"),
             {{QStringLiteral("payments"), QStringLiteral("Payments platform and billing infrastructure")},
              {QStringLiteral("loading"), QStringLiteral("Loading teams…"), std::nullopt, false, false}}}};
}

class Screenshots : public test::DesignTest {
protected:
    // Puts the widgets side by side in a new child of the sheet and notes them for
    // expectAllDrawn(). They may come without a parent: the row takes them over, and they are
    // deleted along with the sheet.
    QWidget *row(QWidget *sheet, QVBoxLayout *column, const QList<QWidget *> &widgets)
    {
        auto *r = new QWidget(sheet);
        auto *h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        for (QWidget *w : widgets) {
            w->setParent(r);
            // With an alignment set, the layout does not stretch a widget to the height of the
            // tallest one in its row.
            h->addWidget(w, 0, Qt::AlignVCenter);
            checked << w;
        }
        // Takes up the spare width, so the widgets keep to the left.
        h->addStretch();
        column->addWidget(r);
        return r;
    }
    void expectAllDrawn(const QColor &background)
    {
        // EXPECT and not ASSERT, so one run names every blank widget by class and object name.
        // More than 8 pixels are asked for, so that a few stray ones do not count as a drawing.
        for (QWidget *w : std::as_const(checked))
            EXPECT_GT(drawnPixels(w, background), 8) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // Plain pointers owned by the sheet, which is a local of the test, so expectAllDrawn() has to
    // run before the test body ends. Each test has its own fixture object and starts with an empty
    // list.
    QList<QWidget *> checked;
    // Handed to the tooltip host and the reference labels, whose delays then pass only when the
    // test advances it.
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
};

TEST_F(Screenshots, CustomLook)
{
    ReduceMotion::set(true);  // a still shimmer, so the picture is the same every run
    QWidget sheet;
    sheet.setPalette(Tokens::darkPalette());
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // Installed before the widgets are made, and kept so that the test can ask at the end which
    // tooltip is showing.
    auto *host = TooltipHost::install(&sheet, timers);

    auto *opened = new IslandHeaderBar;
    opened->setCollapsedSize(QSizeF(190, 32));
    IslandHeaderBar::Actions actions;
    actions.onClose = [] {};
    opened->setActions(actions);
    opened->setConfig({HeaderConfig::TitleStyle::copyableReference(QStringLiteral("INC-2481")),
                       HeaderConfig::BackDestination::incidents, IncidentHeaderActions::fromIncident(screenshotIncident()), true,
                       true, true});
    opened->setOpened(true);
    opened->setFixedSize(560, 40);
    row(&sheet, column, {opened});

    // This bar is never opened, so it shows the collapsed form, and its fixed size equals the
    // collapsed size given to it. The bar above shows the opened form with its back button and
    // actions.
    auto *pinned = new IslandHeaderBar;
    pinned->setCollapsedSize(QSizeF(320, 32));
    pinned->setConfig({HeaderConfig::TitleStyle::incidentReference(QStringLiteral("INC-2481")),
                       HeaderConfig::BackDestination::none, IncidentHeaderActions::fromIncident(screenshotIncident()), false, false,
                       false});
    pinned->setFixedSize(320, 32);
    pinned->setAutoFillBackground(true);
    // Works on a copy of the palette and changes only the window colour, which is the one
    // autoFillBackground paints with. The bar thus stands on black while the sheet keeps its own
    // colour.
    QPalette black = pinned->palette();
    black.setColor(QPalette::Window, Qt::black);
    pinned->setPalette(black);
    row(&sheet, column, {pinned});

    auto *primary = new StyledButton(ButtonStyle::quellixPrimary, QStringLiteral("Acknowledge"));
    auto *hovered = new StyledButton(ButtonStyle::quellixSecondary, QStringLiteral("Dismiss"));
    auto *ghost = new StyledButton(ButtonStyle::ghostText, QStringLiteral("Skip for now"));
    ghost->setFont(interFont(13, FontWeight::medium));
    auto *split = new StyledButton(ButtonStyle::splitButtonLeading, QStringLiteral("Debug in Claude"));
    auto *gear = IconButton::gear({});
    row(&sheet, column, {primary, hovered, ghost, split, gear, new DropdownButton(QStringLiteral("All teams"), true)});

    auto *menu = new DropdownMenu(sections(), 208, 276);
    // The retry action has to be a coroutine. This one finishes at once, and nothing in the test
    // presses the button.
    auto *error = new IslandErrorState(QStringLiteral("Couldn't load incidents"),
                                       QStringLiteral("Check your connection and try again."), []() -> QCoro::Task<> { co_return; });
    error->setFixedSize(280, 150);
    row(&sheet, column, {menu, error});

    auto *errorBanner = new NoticeBannerView(BannerStyle::error, QStringLiteral("Something went wrong, please try again"), [] {});
    // A banner wraps its text, so its height depends on its width and is asked for at the same 520
    // it is fixed to.
    errorBanner->setFixedSize(520, errorBanner->heightForWidth(520));
    row(&sheet, column, {errorBanner});
    auto *notice = new NoticeBannerView(PluginNotice{}, [] {}, [] {});
    notice->setFixedSize(520, notice->heightForWidth(520));
    row(&sheet, column, {notice});

    QList<QWidget *> avatars;
    for (int kind = 0; kind < 5; ++kind)
        avatars << new EscalationSourceAvatar(escalation(kind));
    avatars << new QuellixFlameIcon;
    auto *reference = new IncidentReferenceLabel(QStringLiteral("INC-2481"), QStringLiteral("01HXINC"), nullptr, timers);
    avatars << reference;
    auto *loading = new QLabel(QStringLiteral("Loading incidents"));
    loading->setFont(interFont(13, FontWeight::medium));
    avatars << loading;
    row(&sheet, column, avatars);

    // Long enough to be cut at this width, which the showsToggle() check below depends on. It
    // brings together bold, italic, code and a link, along with an HTML tag inside the markdown.
    auto *text = new ExpandableText(
        QStringLiteral("**Checkout** latency rose after the _17:40_ deploy of `payments-api`; the database pool is "
                       "saturated and requests queue for several seconds. See the [runbook](https://runbooks.example/db) "
                       "before failing over, and keep <b>markup</b> out of the channel. A second region is healthy, so "
                       "traffic can move there once the replicas have caught up."),
        13, FontWeight::regular, Tokens::color(ColorToken::contentPrimary), Tokens::color(ColorToken::contentLink), 3, 4,
        false);
    text->setFixedWidth(520);
    // The text and the footer go into the column directly, to span the sheet, and therefore have
    // to be added to the checked list by hand.
    column->addWidget(text);
    checked << text;
    auto *footer = new NotificationFooterBar(QStringLiteral("You're getting this update because you pinned this incident"));
    column->addWidget(footer);
    checked << footer;
    column->addStretch();

    sheet.resize(600, 900);
    sheet.show();
    Shimmer::apply(loading, true);
    test::hoverEnter(hovered);
    test::hoverEnter(reference);
    // The gear comes last because its tooltip is the one expected below. The button and the label
    // hovered before it are there for their hover look.
    test::hoverEnter(gear);
    // Two clocks are at work: the manual one runs out the hover delays at once, while the fades
    // they start need the real wait that follows.
    timers->advance(500ms);
    QTest::qWait(250);  // the tooltip's and the copy icon's fades
    // The height is fixed only now, and the events are processed after it so that the layout has
    // settled before the picture is taken.
    text->setFixedHeight(text->heightForWidth(520));
    QApplication::processEvents();
    EXPECT_EQ(host->currentText(), QStringLiteral("Open settings"));
    EXPECT_TRUE(text->showsToggle());

    const QString file = outputDir() + QStringLiteral("/custom-look.png");
    // Saved before the pixel check, so the picture is there to look at when a widget turns out
    // blank.
    ASSERT_TRUE(sheet.grab().save(file)) << file.toStdString();
    expectAllDrawn(Tokens::darkPalette().color(QPalette::Window));
    // The setting is not tied to this fixture and would carry over into the tests that run after
    // this one.
    ReduceMotion::set(false);
}

TEST_F(Screenshots, NativeLook)
{
    QWidget sheet;
    // Set on the sheet before any child is created, so that the widgets placed in it belong to a
    // native surface.
    Looks::setSurfaceLook(&sheet, Look::native);
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *panel = new QWidget;
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(4, 4, 4, 4);
    panelColumn->setSpacing(0);
    panelColumn->addWidget(new NativeMenuSectionHeader(QStringLiteral("Settings")));
    // Kept in a variable because it is hovered later; the row below it stays at rest, so the
    // picture shows both states.
    auto *item = new NativeMenuItemRow(QStringLiteral("display"), true, QStringLiteral("Switch display"),
                                       QStringLiteral("Default"), true, [] {});
    panelColumn->addWidget(item);
    panelColumn->addWidget(new NativeMenuItemRow(QStringLiteral("terminal-code"), false, QStringLiteral("Manage workspace"),
                                                 std::nullopt, false, [] {}));
    panelColumn->addWidget(new MenuSeparator);
    panelColumn->addWidget(new NativeMenuToggleRow(QStringLiteral("mute"), false, QStringLiteral("Mute notifications"),
                                                   true, [] {}));
    panel->setFixedWidth(300);
    auto *menu = new DropdownMenu(sections(), 208, 276);
    row(&sheet, column, {panel, menu});

    auto *outlined = new StyledButton(ButtonStyle::nativeOutlined, QStringLiteral("Acknowledge"));
    auto *splitNative = new StyledButton(ButtonStyle::nativeSplitButtonLeading, QStringLiteral("Debug in"));
    row(&sheet, column, {outlined, splitNative, new DropdownButton(QStringLiteral("New window")),
                         new IncidentReferenceLabel(QStringLiteral("INC-2481"), std::nullopt, nullptr, timers)});

    auto *error = new IslandErrorState(QStringLiteral("Couldn't load incidents"), QStringLiteral("unused"),
                                       []() -> QCoro::Task<> { co_return; }, &sheet);
    error->setFixedWidth(520);
    row(&sheet, column, {error});
    // Created with the sheet as parent, unlike the banners in CustomLook. Its height is measured
    // before row() moves it, and this way it already sits in the native surface when that happens.
    auto *banner = new NoticeBannerView(
        BannerStyle::error,
        QStringLiteral("Something went wrong while recording your answer. Please check the connection and try again."), [] {},
        &sheet);
    banner->setFixedSize(360, banner->heightForWidth(360));
    auto *notice = new NoticeBannerView(PluginNotice{}, [] {}, {}, &sheet);
    notice->setFixedSize(360, notice->heightForWidth(360));
    row(&sheet, column, {banner});
    row(&sheet, column, {notice});
    QList<QWidget *> avatars;
    for (int kind = 0; kind < 5; ++kind)
        avatars << new EscalationSourceAvatar(escalation(kind));
    row(&sheet, column, avatars);
    column->addStretch();

    sheet.resize(600, 620);
    sheet.show();
    // Done after show(), when the row is laid out and visible.
    test::hoverEnter(item);
    QApplication::processEvents();

    const QString file = outputDir() + QStringLiteral("/native-look.png");
    ASSERT_TRUE(sheet.grab().save(file)) << file.toStdString();
    // No palette was set on this sheet, so the background to compare with is read from the sheet
    // itself.
    expectAllDrawn(sheet.palette().color(QPalette::Window));
}

} // namespace
} // namespace quellix
