// The wizard's shared parts: the three buttons, the header icon, the step dots, the wrapping
// label with its markdown links, the window frame with its default action and close rules, and
// the settings toggle row.

#include "DesignTestSupport.h"
#include "base/Constants.h"
#include "design/MenuToggleRow.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/OnboardingStepIndicator.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/WindowFrame.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

QColor light(ColorToken token, qreal opacity = 1)
{
    QColor c = Tokens::color(token, ColorScheme::light);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

TEST(OnboardingButtonsTest, HoverChangesTheFillAndShowsTheHandOnEachButton)
{
    // Declared before the buttons and so destroyed after them. The depth has to be back at 0 when
    // a case ends, or the next button's hover would not read 1.
    test::CountingCursorStack cursor;
    OnboardingButton primary(QStringLiteral("Done"));
    OnboardingSecondaryButton secondary(QStringLiteral("Continue"));
    OnboardingActionButton action(QStringLiteral("Finish setup in Cursor"), std::nullopt);
    QColor inactive = Constants::Onboarding::inactiveIndicatorColor();
    struct Case {
        OnboardingButtonBase *button;
        QColor resting;
        QColor hovered;
    };
    // The primary and action fills scale the token's alpha, while the secondary's replace the
    // alpha of the inactive colour outright with 0.3 and 0.5. Each lambda runs on the spot and
    // works on a copy, so the second starts from the unchanged colour too.
    const Case cases[] = {
        {&primary, light(ColorToken::surfaceInvert), light(ColorToken::surfaceInvert, 0.85)},
        {&secondary, [&] { QColor c = inactive; c.setAlphaF(0.3); return c; }(),
         [&] { QColor c = inactive; c.setAlphaF(0.5); return c; }()},
        {&action, light(ColorToken::surfaceInvert), light(ColorToken::surfaceInvert, 0.85)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.button->backgroundColor(), c.resting) << c.button->text().toStdString();
        test::hoverEnter(c.button);
        EXPECT_EQ(c.button->backgroundColor(), c.hovered) << c.button->text().toStdString();
        EXPECT_EQ(cursor.depth(), 1);
        test::hoverLeave(c.button);
        EXPECT_EQ(c.button->backgroundColor(), c.resting);
        EXPECT_EQ(cursor.depth(), 0);
    }
    EXPECT_EQ(primary.labelColor(), light(ColorToken::contentInvert));
    EXPECT_EQ(secondary.labelColor(), light(ColorToken::contentPrimary));
    // Of these two only the primary may answer Return for the whole window; the next test relies
    // on that when it sends the key to the frame.
    EXPECT_TRUE(WindowFrame::isDefaultAction(&primary));
    EXPECT_FALSE(WindowFrame::isDefaultAction(&secondary));
}

TEST(OnboardingButtonsTest, ADisabledPrimaryIgnoresClicksAndReturnAndFadesBackIn)
{
    // The fade moves on only when the test calls advance(), which lets it stop halfway and read
    // the opacity there.
    auto timers = std::make_shared<test::ManualTimerSource>();
    WindowFrame window(QSize(300, 200), QString(), Qt::white);
    // The window lives on the stack, so Qt must not delete it on close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *page = new QWidget;
    auto *button = new OnboardingButton(QStringLiteral("Done"), page, timers);
    window.setContent(page);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The fade to half opacity has to be over within 200 ms. The click and the key that follow
    // therefore meet a button that is both disabled and settled.
    button->setIsDisabled(true);
    timers->advance(200ms);
    EXPECT_DOUBLE_EQ(button->drawOpacity(), 0.5);
    test::click(button, QPointF(20, 20));
    // Sent to the window and not to the button, so it goes through the frame's default action.
    // That path has to respect the disabled state just as a direct click does.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &ret);
    EXPECT_EQ(clicks, 0);

    button->setIsDisabled(false);
    // 80 ms and then 120 ms add up to the same 200 ms as the fade out. The strict bounds after the
    // first step fail if the opacity jumps straight to its end value or has not started to move.
    timers->advance(80ms);
    EXPECT_GT(button->drawOpacity(), 0.5);
    EXPECT_LT(button->drawOpacity(), 1.0);
    timers->advance(120ms);
    EXPECT_DOUBLE_EQ(button->drawOpacity(), 1.0);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    EXPECT_EQ(clicks, 1);
    // The 40 points under the face take no clicks.
    test::click(button, QPointF(20, 60));
    EXPECT_EQ(clicks, 1);
}

TEST(OnboardingButtonsTest, TheActionButtonsArrowFollowsTheTitle)
{
    OnboardingActionButton plain(QStringLiteral("Finish setup in Cursor"), std::nullopt);
    OnboardingActionButton arrow(QStringLiteral("Finish setup in Cursor"), QStringLiteral("arrow.up.right"));
    // Both buttons have the same title, so the difference of 16 is what the arrow and its gap add
    // to the width.
    EXPECT_EQ(arrow.sizeHint().width() - plain.sizeHint().width(), 16);
    EXPECT_EQ(plain.sizeHint().height(), 32);
}

TEST(OnboardingHeaderIconTest, EachInitialiserDrawsItsGlyph)
{
    EXPECT_EQ(OnboardingHeaderIcon(OnboardingHeaderIcon::systemSymbol(QStringLiteral("checkmark.circle.fill"))).drawnName(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(OnboardingHeaderIcon(OnboardingHeaderIcon::image(QStringLiteral("integration"))).drawnName(),
              QStringLiteral("integration"));
    EXPECT_EQ(OnboardingHeaderIcon(OnboardingHeaderIcon::appIcon()).drawnName(), QStringLiteral("app-icon-warning"));
    OnboardingHeaderIcon icon(OnboardingHeaderIcon::image(QStringLiteral("integration")));
    EXPECT_EQ(icon.sizeHint(), QSize(48, 80));
    // The icon is never shown and no layout sizes it, so it gets its size by hand before grab()
    // renders it. The coordinates below are image pixels, which match widget coordinates at a
    // device pixel ratio of 1.
    icon.resize(icon.sizeHint());
    const QImage picture = icon.grab().toImage();
    // A white glyph on the gradient tile; the space below holds nothing of it.
    int white = 0;
    // Scans the 24 by 24 square from 12 to 35 on both axes and counts only pure white, so the
    // blended pixels at the glyph's edges do not add to the count.
    for (int y = 12; y < 36; ++y)
        for (int x = 12; x < 36; ++x)
            white += picture.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 10);
    // A point to the left of the scanned square, expected to show the bare tile: strong in red,
    // weak in blue. The last check takes the same column 40 pixels further down, where the tile
    // must have ended.
    const QColor tile = picture.pixelColor(4, 24);
    EXPECT_GT(tile.red(), 200);
    EXPECT_LT(tile.blue(), 120);
    EXPECT_NE(picture.pixelColor(4, 64), tile);
}

TEST(OnboardingStepIndicatorTest, OnlyEarlierDotsReportATap)
{
    OnboardingStepIndicator dots(2, 4);
    dots.resize(dots.sizeHint());
    // Four dots of 10 with three gaps of 4 between them make 40 + 12 = 52 across, at a height of
    // 3.
    EXPECT_EQ(dots.sizeHint(), QSize(4 * 10 + 3 * 4, 3));
    QSignalSpy taps(&dots, &OnboardingStepIndicator::stepTapped);
    for (int i = 0; i < 4; ++i) {
        // Dot 2 is looked at after dots 0 and 1 were clicked and must still have the current
        // colour. A tap is thus only reported; moving to another step is left to whoever receives
        // the signal.
        EXPECT_EQ(dots.dotColor(i), i == 2 ? light(ColorToken::alarmalade) : Constants::Onboarding::inactiveIndicatorColor());
        test::click(&dots, QRectF(dots.dotRect(i)).center());
    }
    // All four dots were clicked, but the current one and the one after it stay silent. The size
    // is asserted first because the lines below index into the list.
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0][0].toInt(), 0);
    EXPECT_EQ(taps[1][0].toInt(), 1);
}

TEST(StyledLabelTest, PlainTextIsShownAsWrittenAndMarkdownIsRendered)
{
    const TextStyle style = interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light, 3);
    // The plain format has to leave asterisks and brackets alone and make no link of them, so that
    // text from elsewhere, such as a failure message, reads exactly as it came.
    StyledLabel plain(QStringLiteral("Failed: **bad** [x](https://a.example)"), style, StyledLabel::Format::plain);
    EXPECT_EQ(plain.displayText(), QStringLiteral("Failed: **bad** [x](https://a.example)"));
    EXPECT_TRUE(plain.links().isEmpty());
    StyledLabel markdown(QStringLiteral("Your **Quellix** [plugin](https://docs.example/p)"), style,
                         StyledLabel::Format::markdown);
    EXPECT_EQ(markdown.displayText(), QStringLiteral("Your Quellix plugin"));
    ASSERT_EQ(markdown.links().size(), 1);
    // Narrower means taller; the extra spacing goes between lines.
    const int one = markdown.heightForWidth(1000);
    EXPECT_GT(markdown.heightForWidth(60), one + 3);
}

TEST(StyledLabelTest, ALinkClickOpensOnlyHttpsAndIsConsumed)
{
    test::FakeUrlOpener opener;
    QWidget parent;
    int parentClicks = 0;
    // Counts the releases that get through to the parent. Qt hands a mouse event that a child
    // ignores on to its parent, so a count that stays at 0 means the label accepted the release.
    struct Catcher : QWidget {
        int *count;
        explicit Catcher(int *c) : count(c) {}
        void mouseReleaseEvent(QMouseEvent *) override { ++*count; }
    } catcher(&parentClicks);
    auto *label = new StyledLabel(QStringLiteral("[safe](https://docs.example/a) and [unsafe](http://docs.example/b)"),
                                  interStyle(14, FontWeight::regular, ColorToken::contentSecondary),
                                  StyledLabel::Format::markdown, Qt::AlignLeft, &catcher);
    // pointOf() searches only the row at half the label's height, so both links have to lie on one
    // line; 600 leaves room for that.
    label->resize(600, label->heightForWidth(600));
    catcher.show();
    // Walks from the left edge to the first x whose link has the wanted path, then goes 2 further
    // in to be clear of the link's border. The links are told apart by /a and /b, as linkAt()
    // gives the address and not the word. If nothing matches, the point lies outside the label.
    const auto pointOf = [&](const QString &word) {
        for (int x = 0; x < label->width(); ++x) {
            const auto link = label->linkAt(QPointF(x, label->height() / 2.0));
            if (link && link->toString().contains(word == QStringLiteral("safe") ? QStringLiteral("/a") : QStringLiteral("/b")))
                return QPointF(x + 2, label->height() / 2.0);
        }
        return QPointF(-1, -1);
    };
    test::click(label, pointOf(QStringLiteral("safe")));
    test::click(label, pointOf(QStringLiteral("unsafe")));
    // Both links were clicked, but only the https one reached the opener. The http click is
    // refused and still consumed, which is why the parent's count is 0 after both.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://docs.example/a")));
    EXPECT_EQ(parentClicks, 0);
    // The text is aligned left, so 2 from the right edge there is no link. This release has to
    // pass through, which lets a clickable parent work under the label's plain parts.
    test::click(label, QPointF(label->width() - 2, label->height() / 2.0));
    EXPECT_EQ(parentClicks, 1);
}

TEST(StyledLabelTest, ReservedLinesKeepTheirRoomAndTheLimitCutsTheText)
{
    const TextStyle style = interStyle(12, FontWeight::regular, ColorToken::contentSecondary);
    StyledLabel shortText(QStringLiteral("One line"), style, StyledLabel::Format::plain);
    // Six words of 40 letters, far more than two lines at a width of 200.
    StyledLabel longText(QString(40, u'w').append(u' ').repeated(6), style, StyledLabel::Format::plain);
    // With both limits at 2 the short text keeps room for a second line and the long one is cut
    // after two, so their heights agree. A row built on this does not change height with its text.
    shortText.setLineLimits(2, 2);
    longText.setLineLimits(2, 2);
    EXPECT_EQ(shortText.heightForWidth(200), longText.heightForWidth(200));
    // The same text without limits is taller, which shows that the equal heights above come from
    // the limit and not from text that happened to fit.
    StyledLabel unlimited(longText.text(), style, StyledLabel::Format::plain);
    EXPECT_GT(unlimited.heightForWidth(200), longText.heightForWidth(200));
}

TEST(WindowFrameTest, TheUsersCloseAsksTheOwnerAndTheOwnersCloseDoesNot)
{
    // Both windows add to these counters. The user's close brings them to 1 and 1; the owner's
    // close may raise only closes, to 2.
    int requests = 0;
    int closes = 0;
    // The window deletes itself after closing. The QPointer then turns null, which the end of the
    // test checks and a plain pointer could not show.
    QPointer<WindowFrame> byUser = new WindowFrame(QSize(200, 100), QStringLiteral("t"), Qt::white);
    byUser->onCloseRequested = [&] { ++requests; };
    byUser->onClosed = [&] { ++closes; };
    byUser->present();
    EXPECT_TRUE(byUser->isOpen());
    // Makes sure the native window exists, as windowHandle() is null without one.
    byUser->winId();
    QCloseEvent userClose;
    // The event goes to the QWindow and not to the widget, the way a close from the window system
    // arrives. That is what makes it count as the user's close.
    QCoreApplication::sendEvent(byUser->windowHandle(), &userClose);
    EXPECT_FALSE(byUser->isOpen());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(closes, 1);

    QPointer<WindowFrame> quiet = new WindowFrame(QSize(200, 100), QStringLiteral("t"), Qt::white);
    quiet->onCloseRequested = [&] { ++requests; };
    quiet->onClosed = [&] { ++closes; };
    quiet->present();
    quiet->closeQuietly();
    // The second call finds the window already closed and must not run onClosed again.
    quiet->closeQuietly();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(closes, 2);
    // No event loop is running that would carry out deferred deletions, so they are flushed here.
    // Without this both pointers would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(byUser.isNull());
    EXPECT_TRUE(quiet.isNull());
}

TEST(WindowFrameTest, TheFocusRingFollowsItsButtonWhenItsPageScrolls)
{
    // A page taller than the window, in a scroll area (the manual setup): the focused block's
    // ring moves with it as the page scrolls, and goes with it out of sight.
    QPointer<WindowFrame> window = new WindowFrame(QSize(300, 200), QString(), Qt::white);
    auto *scroll = new QScrollArea;
    // With no frame the viewport fills the scroll area, so scroll->geometry() can serve below as
    // the visible part of the page.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    QList<QPushButton *> blocks;
    // Eight blocks of 60 make at least 480 against a window height of 200, which gives the scroll
    // bar a range to move in.
    for (int i = 0; i < 8; ++i) {
        blocks << new QPushButton(QStringLiteral("block %1").arg(i));
        blocks.last()->setFixedHeight(60);
        column->addWidget(blocks.last());
    }
    scroll->setWidget(page);
    window->setContent(scroll);
    window->present();
    // A widget gets the keyboard focus only in an active window, so without this wait there might
    // be no ring to test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPushButton *focused = blocks[1];
    focused->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Worked out afresh on each call, because mapTo() takes in the current scroll position.
    const auto buttonRect = [&] { return QRectF(QRect(focused->mapTo(window, QPoint(0, 0)), focused->size())); };
    ASSERT_FALSE(window->focusRingRect().isEmpty());
    EXPECT_EQ(window->focusRingRect().center(), buttonRect().center());

    // Block 1 starts at least 60 down the page, so at 40 its top edge is still in view. The
    // style's margins and spacing shift the exact places, so the branch below is chosen from the
    // real geometry and not from the offset.
    for (const int scrolled : {40, 90, 300}) {
        SCOPED_TRACE(scrolled);
        scroll->verticalScrollBar()->setValue(scrolled);
        QCoreApplication::processEvents();
        const QRectF shown = buttonRect() & QRectF(scroll->geometry());
        if (shown.isEmpty()) {
            EXPECT_TRUE(window->focusRingRect().isEmpty()) << "a ring left where the block was";
        } else {
            ASSERT_FALSE(window->focusRingRect().isEmpty());
            // The ring stands 2 outside the button at the left and the bottom. Its top has only a
            // bound: once the block slides past the upper edge of the scroll area, the ring may
            // reach at most 4 above that edge.
            EXPECT_EQ(window->focusRingRect().left(), buttonRect().left() - 2);
            EXPECT_EQ(window->focusRingRect().bottom(), buttonRect().bottom() + 2);
            EXPECT_GE(window->focusRingRect().top(), scroll->geometry().top() - 4);
        }
    }
    window->closeQuietly();
    // Deletes the window within this test instead of leaving the deletion pending for a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MenuToggleRowTest, AClickAnywhereFlipsTheValueOnce)
{
    MenuToggleRow row(QStringLiteral("stack"), QStringLiteral("MCP Proxy"), true);
    row.resize(400, row.sizeHint().height());
    QSignalSpy toggles(&row, &MenuToggleRow::toggled);
    // The first click hits the switch itself and the second the row far to its left. Exactly two
    // signals, off and then on, show that a click on the switch is not handled a second time by
    // the row around it.
    test::click(&row, row.switchRect().center());
    EXPECT_FALSE(row.isOn());
    test::click(&row, QPointF(30, row.height() / 2.0));
    EXPECT_TRUE(row.isOn());
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_FALSE(toggles[0][0].toBool());
    EXPECT_TRUE(toggles[1][0].toBool());
}

} // namespace
} // namespace quellix
