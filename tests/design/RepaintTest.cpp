/*
 * Checks that a setter called with the value a widget already has causes no paint, and that a new
 * value does. One window holds all the widgets, and a table pairs each property with a repeating
 * call and a changing call. For each entry the loop waits until the widget is quiet, attaches a
 * paint counter, makes both calls and reads the count after each. Widgets are shared between
 * entries, so a change made by one stays in place for those after it.
 */
#include "DesignTestSupport.h"
#include "design/Dropdown.h"
#include "design/ExpandableText.h"
#include "design/IconButtons.h"
#include "design/IncidentReferenceLabel.h"
#include "design/IslandHeaderBar.h"
#include "design/Ornaments.h"
#include "design/Tokens.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using test::PaintCounter;

// Adds nothing to the base fixture; the type of its own gives these tests their own suite name.
class RepaintTest : public test::DesignTest {};

TEST_F(RepaintTest, SettersWithUnchangedInputsDoNotRepaint)
{
    QWidget window;
    window.resize(600, 300);
    HeaderConfig config{HeaderConfig::TitleStyle::text(QStringLiteral("Settings")), HeaderConfig::BackDestination::menu,
                        std::nullopt, true, false, false};
    auto *bar = new IslandHeaderBar(&window);
    bar->setCollapsedSize(QSizeF(200, 32));
    bar->setConfig(config);
    bar->setOpened(true);
    bar->setGeometry(0, 0, 560, 40);
    auto *trigger = new DropdownButton(QStringLiteral("All teams"), false, 172, 12, FontWeight::medium, &window);
    trigger->move(0, 50);
    auto *icon = new AdaptiveIcon(QStringLiteral("cog"), false, 16, Tokens::color(ColorToken::contentPrimary), &window);
    icon->move(0, 90);
    auto *footer = new NotificationFooterBar(QStringLiteral("Pinned"), &window);
    footer->setGeometry(0, 110, 400, 30);
    auto *label = new IncidentReferenceLabel(QStringLiteral("INC-1"), QStringLiteral("1"), &window);
    label->move(0, 150);
    auto *text = new ExpandableText(QStringLiteral("Short"), 13, FontWeight::regular, Qt::white, Qt::blue, 3, 4, false,
                                    &window);
    text->setGeometry(0, 180, 400, 60);
    window.show();
    // Qt does not paint a window that is not exposed, and every count would then be 0, so the test
    // stops here if the window never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char *what;
        QWidget *widget;
        std::function<void()> unchanged;
        std::function<void()> changed;
    };
    // The repeating calls pass the very values set up above. That holds throughout the table
    // because each property has a single entry: the changed title, for example, does not touch the
    // opened flag that the next entry repeats.
    const Case cases[] = {
        {"header config", bar, [&] { bar->setConfig(config); },
         [&] { bar->setConfig({HeaderConfig::TitleStyle::text(QStringLiteral("Workspace")), HeaderConfig::BackDestination::menu,
                               std::nullopt, true, false, false}); }},
        {"header opened flag", bar, [&] { bar->setOpened(true); }, [&] { bar->setOpened(false); }},
        {"trigger label", trigger, [&] { trigger->setLabel(QStringLiteral("All teams")); },
         [&] { trigger->setLabel(QStringLiteral("Payments")); }},
        {"trigger outline", trigger, [&] { trigger->setHighlighted(false); }, [&] { trigger->setHighlighted(true); }},
        {"icon colour", icon, [&] { icon->setColor(Tokens::color(ColorToken::contentPrimary)); },
         [&] { icon->setColor(Tokens::color(ColorToken::contentSecondary)); }},
        {"footer text", footer, [&] { footer->setText(QStringLiteral("Pinned")); }, [&] { footer->setText(QStringLiteral("Other")); }},
        {"reference", label, [&] { label->setReference(QStringLiteral("INC-1"), QStringLiteral("1")); },
         [&] { label->setReference(QStringLiteral("INC-2"), QStringLiteral("2")); }},
        {"expandable text", text, [&] { text->setText(QStringLiteral("Short")); }, [&] { text->setText(QStringLiteral("Longer")); }},
    };
    // What an earlier case set going (the header's 0.15 s cross-fade of a new title) ends
    // before the next case counts: the widget is taken as settled after 100 ms without a paint.
    const auto settle = [](QWidget *widget) {
        // At most 600 rounds of 100 ms, so about a minute. Each round has a fresh counter, which
        // stops filtering when it is destroyed. A widget that never goes quiet runs out the loop,
        // and its case is then counted all the same.
        for (int i = 0; i < 600; ++i) {
            PaintCounter quiet(widget);
            QTest::qWait(100);
            if (quiet.paints == 0)
                return;
        }
    };
    for (const Case &c : cases) {
        settle(c.widget);
        PaintCounter counter(c.widget);
        c.unchanged();
        // A setter's update() only schedules a paint, so the events have to be processed before
        // the count says anything. The same goes for the changed value below.
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << c.what;
        c.changed();
        QApplication::processEvents();
        EXPECT_GT(counter.paints, 0) << c.what;
        c.widget->removeEventFilter(&counter);
    }
}

} // namespace
} // namespace quellix
