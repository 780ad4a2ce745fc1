// The wizard's dropdown (placement, the 0.2 s reopen guard, closing) and the animations (they
// load, draw, loop and stop while hidden), and the island's welcome card.

#include "design/DesignTestSupport.h"
#include "design/OnboardingButton.h"
#include "design/StyledLabel.h"
#include "design/WindowFrame.h"
#include "onboarding/AnimationView.h"
#include "onboarding/OnboardingDropdown.h"
#include "onboarding/WelcomeView.h"
#include "support/FakeStatusBar.h"
#include "support/ManualTimerSource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Exercises the dropdown with widget clicks, key events and real X pointer clicks, and the
// animation views with hand-driven time. The fixture shows a window holding a two-choice dropdown
// whose clock reads `now`, so a test moves time by adding to it between clicks. A pick lands in
// `picked`, and `openWhenPicked` records whether the menu was still open at that moment. Tests
// that need another window, a single choice or no window build their own dropdown. The animation
// and welcome card tests pass a ManualTimerSource, so timers run when the test advances them.
class DropdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        auto *layout = new QVBoxLayout(window.get());
        // The callback reads `dropdown` through the fixture when a pick happens, by which time
        // this assignment is done. The last argument is the clock, which returns the current value
        // of `now` on each call.
        dropdown = new OnboardingDropdown(QStringLiteral("Finish setup in Codex"), QStringLiteral("Open in"),
                                          {QStringLiteral("System terminal"), QStringLiteral("kitty")},
                                          [this](int index) {
                                              picked.append(index);
                                              // Read inside the callback, because after the click
                                              // the menu is closed either way and the order could
                                              // no longer be told.
                                              openWhenPicked = dropdown->menu()->isOpen();
                                          },
                                          nullptr, [this] { return now; });
        // The dropdown was created without a parent; adding it to the layout gives it to the
        // window, which then owns it.
        layout->addWidget(dropdown, 0, Qt::AlignCenter);
        // Without a shown window the button's click would not open the menu, as
        // AButtonNotYetInAShownWindowDoesNotOpen checks.
        window->show();
    }
    // Members are destroyed in reverse order of declaration, so without this reset `picked` and
    // `now` would go before the window whose dropdown still refers to them.
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    OnboardingDropdown *dropdown = nullptr;
    std::chrono::milliseconds now{100000};
    QList<int> picked;
    // Starts true, so the expectation of false holds only if the callback ran and found the menu
    // closed.
    bool openWhenPicked = true;
};

TEST_F(DropdownTest, TheMenuHangsEightPointsBelowTheButtonAsWideAsIt)
{
    dropdown->button()->click();
    ASSERT_TRUE(dropdown->menu()->isOpen());
    // The button's corner is mapped to screen coordinates because the panel's geometry is compared
    // in them.
    const QRect button(dropdown->button()->mapToGlobal(QPoint(0, 0)), dropdown->button()->size());
    const QRect menu = dropdown->menu()->panel()->geometry();
    EXPECT_EQ(menu.left(), button.left());
    // QRect::bottom() is the last row inside the rectangle, so 1 reaches the first row below it
    // and 8 is the gap. A button with top 100 and height 40 has bottom 139, and the menu starts at
    // 148.
    EXPECT_EQ(menu.top(), button.bottom() + 1 + 8);
    EXPECT_EQ(menu.width(), button.width());
    EXPECT_EQ(dropdown->button()->trailingSymbol(), QStringLiteral("chevron.down"));
}

// The guard counts from the closing, not the opening. The menu opens at 100000 ms and closes at
// 100050; the click at 100200 comes 150 ms after that and is ignored; the one at 100260 comes 210
// ms after and opens it.
TEST_F(DropdownTest, AQuickSecondClickClosesAndAThirdWithinTheGuardIsIgnored)
{
    dropdown->button()->click();
    EXPECT_TRUE(dropdown->menu()->isOpen());
    now += 50ms;
    dropdown->button()->click();
    EXPECT_FALSE(dropdown->menu()->isOpen());
    now += 150ms;
    dropdown->button()->click();
    EXPECT_FALSE(dropdown->menu()->isOpen());
    // The ignored click was only 60 ms ago, so this also shows that an ignored click does not
    // start the guard afresh.
    now += 60ms;
    dropdown->button()->click();
    EXPECT_TRUE(dropdown->menu()->isOpen());
}

TEST_F(DropdownTest, EscapeClosesAndAPickClosesBeforeItIsReported)
{
    dropdown->button()->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the panel, so the test does not depend on which window has the keyboard
    // focus.
    QCoreApplication::sendEvent(dropdown->menu()->panel(), &escape);
    EXPECT_FALSE(dropdown->menu()->isOpen());
    // Takes the next click well clear of the 0.2 s reopen guard.
    now += 1s;
    dropdown->button()->click();
    ASSERT_TRUE(dropdown->menu()->isOpen());
    auto *card = dropdown->menu()->panel()->findChild<DropdownMenuCard *>();
    ASSERT_NE(card, nullptr);
    // An assertion rather than an expectation, since the lines below index the second row.
    ASSERT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->rows()[1]->label(), QStringLiteral("kitty"));
    test::click(card->rows()[1]);
    EXPECT_EQ(picked, QList<int>{1});
    EXPECT_FALSE(openWhenPicked);
    EXPECT_FALSE(dropdown->menu()->isOpen());
}

TEST(OnboardingDropdownKeys, AfterAPickWithTheKeysReturnPressesTheDefaultActionNotTheMenu)
{
    // The completion step with the keyboard: the terminal menu opened on the focused trigger,
    // a terminal picked with the arrows and Return, then Return again means "Continue".
    QPointer<WindowFrame> window = new WindowFrame(QSize(400, 300), QString(), Qt::white);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QList<int> picked;
    auto *dropdown = new OnboardingDropdown(QStringLiteral("Finish setup in Codex"), QStringLiteral("Open in"),
                                            {QStringLiteral("System terminal"), QStringLiteral("kitty")},
                                            [&picked](int index) { picked.append(index); });
    layout->addWidget(dropdown, 0, Qt::AlignCenter);
    auto *next = new OnboardingSecondaryButton(QStringLiteral("Continue"), page);
    WindowFrame::markDefaultAction(next);
    layout->addWidget(next, 0, Qt::AlignCenter);
    int continues = 0;
    QObject::connect(next, &QAbstractButton::clicked, [&continues] { ++continues; });
    window->setContent(page);
    window->present();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    dropdown->button()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), dropdown->button());

    // Sends the key where a user's key would go: to an open popup first, then to the focused
    // widget, then to the active window. The assertion inside returns from the lambda only, not
    // from the test.
    const auto press = [](Qt::Key key) {
        QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                           : QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Return);
    ASSERT_TRUE(dropdown->menu()->isOpen());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(picked, QList<int>{1});
    ASSERT_FALSE(dropdown->menu()->isOpen());

    // The menu is closed now, so this key goes to the focused widget or the window. The count of
    // `continues` shows that it reached the default action, and the closed menu that the trigger
    // did not take it.
    press(Qt::Key_Return);
    EXPECT_FALSE(dropdown->menu()->isOpen()) << "Return opened the terminal menu again";
    EXPECT_EQ(continues, 1);
    window->closeQuietly();
    // Deletes at once whatever is queued for deletion, so no widget outlives `picked` and
    // `continues`, which the callbacks hold by reference.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DropdownTest, HidingTheButtonClosesTheMenu)
{
    dropdown->button()->click();
    ASSERT_TRUE(dropdown->menu()->isOpen());
    // Hides the whole dropdown rather than the button itself; the button disappears along with it.
    dropdown->hide();
    EXPECT_FALSE(dropdown->menu()->isOpen());
}

TEST(OnboardingDropdownSingle, OneChoiceHasNoChevronAndIsPickedAtOnce)
{
    QWidget window;
    QList<int> picked;
    auto *dropdown = new OnboardingDropdown(QStringLiteral("Finish setup in Claude Code"), QStringLiteral("Open in"),
                                            {QStringLiteral("System terminal")}, [&](int i) { picked.append(i); },
                                            &window);
    window.show();
    EXPECT_FALSE(dropdown->button()->trailingSymbol().has_value());
    dropdown->button()->click();
    EXPECT_EQ(picked, QList<int>{0});
    EXPECT_FALSE(dropdown->menu()->isOpen());
    // With one choice the click reports index 0 directly, so no panel was ever created for the
    // menu.
    EXPECT_EQ(dropdown->menu()->panel(), nullptr);
}

TEST(OnboardingDropdownSingle, AButtonNotYetInAShownWindowDoesNotOpen)
{
    OnboardingDropdown dropdown(QStringLiteral("Finish"), QStringLiteral("Open in"),
                                {QStringLiteral("a"), QStringLiteral("b")}, [](int) {});
    // QAbstractButton::click() works on a hidden button too, so it is the dropdown that declines
    // to open here.
    dropdown.button()->click();
    EXPECT_FALSE(dropdown.menu()->isOpen());
}

TEST(AnimationViewTest, BothAnimationsLoadDrawAndLoop)
{
    for (const char *name : {"load", "onboarding-hero"}) {
        auto timers = std::make_shared<test::ManualTimerSource>();
        std::chrono::milliseconds now{0};
        AnimationView view(QString::fromLatin1(name), QSize(64, 64), nullptr, timers, [&] { return now; });
        ASSERT_TRUE(view.isLoaded()) << name;
        // With a single frame, count / 2 would be 0 and the later check for a frame other than 0
        // could not hold.
        ASSERT_GT(view.frameCount(), 1) << name;
        view.resize(name == std::string("load") ? QSize(64, 64) : QSize(640, 320));
        const QImage first = view.grab().toImage();
        int drawn = 0;
        // Samples every second pixel in both directions and counts those that are not fully
        // transparent; one is enough to show that something was drawn.
        for (int y = 0; y < first.height(); y += 2)
            for (int x = 0; x < first.width(); x += 2)
                drawn += qAlpha(first.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(drawn, 0) << name;
        const int count = view.frameCount();
        // Moves the clock to the middle frame at 30 frames a second. For 50 frames that is frame
        // 25, or 833.3 ms, cut to 833.
        now = std::chrono::milliseconds(int(1000.0 * (count / 2) / 30.0));
        EXPECT_NE(view.currentFrame(), 0) << name;
        const QImage middle = view.grab().toImage();
        EXPECT_NE(middle, first) << name;
        // One whole loop later it is back at its start.
        now += std::chrono::milliseconds(int(std::round(1000.0 * count / 30.0)));
        // For 50 frames the loop adds 1667 ms to 833, giving 2500 ms, which is frame 75 and so
        // frame 25 of the second round. Times are rounded to whole milliseconds, so the frame may
        // be off by one.
        EXPECT_NEAR(view.currentFrame(), count / 2, 1) << name;
    }
}

TEST(AnimationViewTest, ItSchedulesFramesOnlyWhileShown)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    AnimationView view(QStringLiteral("load"), QSize(64, 64), nullptr, timers);
    EXPECT_FALSE(view.isPlaying());
    view.show();
    EXPECT_TRUE(view.isPlaying());
    timers->advance(1s);
    EXPECT_TRUE(view.isPlaying());
    view.hide();
    EXPECT_FALSE(view.isPlaying());
    // Hiding must also withdraw the frame timer already scheduled, not just ignore it when it
    // fires.
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST(AnimationViewTest, AMissingAnimationDrawsNothingAndSchedulesNothing)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    AnimationView view(QStringLiteral("no-such-animation"), QSize(64, 64), nullptr, timers);
    view.show();
    EXPECT_FALSE(view.isLoaded());
    EXPECT_FALSE(view.isPlaying());
}

TEST(WelcomeViewTest, TheCardIsTheIslandsWidthWithTheLoopingAnimation)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    WelcomeView card(64, nullptr, timers);
    card.show();
    EXPECT_EQ(card.width(), WelcomeView::cardWidth);
    EXPECT_EQ(card.animation()->size(), QSize(64, 64));
    EXPECT_TRUE(card.animation()->isPlaying());
    // Ten seconds of timer time, to show that the animation repeats rather than stopping at its
    // end.
    timers->advance(10s);
    EXPECT_TRUE(card.animation()->isPlaying());
}

TEST(WelcomeViewTest, WithoutATrayHostTheCardSaysHowToReachTheAppAgain)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    test::FakeStatusBar bar;
    for (const bool tray : {true, false}) {
        // Set before the card is built, and each pass builds a new card, so the hint is checked
        // for both answers.
        bar.available = tray;
        WelcomeView card(64, nullptr, timers);
        auto *line = card.findChild<StyledLabel *>(QStringLiteral("welcomeNoTrayHint"));
        EXPECT_EQ(line != nullptr, !tray) << "tray host: " << tray;
        if (line)
            EXPECT_EQ(line->text(), WelcomeView::noTrayHint());
    }
}

// Real pointer clicks on an X server: a click on the button while the menu is open closes it
// and it stays closed; a click elsewhere closes it.
class OnboardingDropdownOnX11 : public ::testing::Test {
protected:
    // Moves the real pointer and presses button 1 in one xdotool run, and waits for it to end.
    // QProcess::execute returns a negative number if the program cannot start or crashes, so that
    // counts as false too.
    static bool clickAt(const QPoint &point)
    {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                                             QString::number(point.y()), QStringLiteral("click"),
                                                             QStringLiteral("1")}) == 0;
    }
    static void settle(int ms = 300) { QTest::qWait(ms); }
};

TEST_F(OnboardingDropdownOnX11, ClicksOnTheButtonAndElsewhere)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("dropdown"));
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    QList<int> picked;
    auto *dropdown = new OnboardingDropdown(QStringLiteral("Finish setup in Codex"), QStringLiteral("Open in"),
                                            {QStringLiteral("System terminal"), QStringLiteral("kitty")},
                                            [&](int i) { picked.append(i); });
    layout->addWidget(dropdown, 0, Qt::AlignCenter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    const QPoint button = dropdown->button()->mapToGlobal(dropdown->button()->rect().center());

    ASSERT_TRUE(clickAt(button));
    // Two minutes is only the upper limit; the wait ends as soon as the menu is open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->menu()->isOpen(); }, 120000));
    settle();
    ASSERT_TRUE(clickAt(button));
    // A fixed wait, since there is no change to wait for: a menu that closed and opened again from
    // the same click would show up within it.
    settle(500);
    EXPECT_FALSE(dropdown->menu()->isOpen());

    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->menu()->isOpen(); }, 120000));
    settle();
    // Near the window's top left corner, outside the dropdown in its centre.
    ASSERT_TRUE(clickAt(window.mapToGlobal(QPoint(10, 10))));
    settle(500);
    EXPECT_FALSE(dropdown->menu()->isOpen());

    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->menu()->isOpen(); }, 120000));
    settle();
    auto *card = dropdown->menu()->panel()->findChild<DropdownMenuCard *>();
    ASSERT_TRUE(clickAt(card->rows()[1]->mapToGlobal(card->rows()[1]->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }, 120000));
    EXPECT_EQ(picked, QList<int>{1});
    EXPECT_FALSE(dropdown->menu()->isOpen());
}

} // namespace
} // namespace quellix
