/*
 * Builds real dropdown lists, trigger buttons and menu rows, sends them synthetic mouse and hover
 * events, and reads back sizes, colours, child widgets and rendered pixels. Rows, dividers and
 * headers are looked up by object name, so renaming one in the widget code breaks the lookup here.
 * The fixtures inherit a suite setup that registers the fonts, which has to happen before text is
 * measured or drawn. Where a test needs a particular look, it sets it on a root widget first and
 * then creates the widget under that root.
 */
#include "DesignTestSupport.h"
#include "design/Dropdown.h"
#include "design/MenuPrimitives.h"
#include "design/Tokens.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quellix {
namespace {

class DropdownTest : public test::DesignTest {};

// The title follows from the id, so id "1" reads "Item 1". The default action is an empty lambda
// rather than an empty std::function, because calling the latter would throw.
DropdownMenuItem item(const QString &id, bool selected = false, bool enabled = true, std::function<void()> action = [] {})
{
    return DropdownMenuItem{id, QStringLiteral("Item ") + id, std::nullopt, selected, enabled, std::move(action)};
}

TEST_F(DropdownTest, HasSelectionCountsDisabledItemsToo)
{
    struct Case {
        const char *what;
        QList<DropdownSection> sections;
        bool expected;
    };
    // The later-section case fails if the search stops at the first section. The last case fails
    // if disabled items are skipped.
    const Case cases[] = {
        {"no sections", {}, false},
        {"no items", {{QStringLiteral("a"), QStringLiteral("A"), {}}}, false},
        {"nothing selected", {{QStringLiteral("a"), std::nullopt, {item(QStringLiteral("1")), item(QStringLiteral("2"))}}}, false},
        {"selected in a later section",
         {{QStringLiteral("a"), std::nullopt, {item(QStringLiteral("1"))}},
          {QStringLiteral("b"), std::nullopt, {item(QStringLiteral("2"), true)}}},
         true},
        {"only a disabled item is selected",
         {{QStringLiteral("a"), std::nullopt, {item(QStringLiteral("1"), true, false)}}}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasSelection(c.sections), c.expected) << c.what;
}

TEST_F(DropdownTest, EmptyMenuIsItsWidthAndEightPointsTall)
{
    for (Look look : {Look::custom, Look::native}) {
        QWidget root;
        Looks::setSurfaceLook(&root, look);
        // The arguments after the sections are the width and the height cap. With nothing to list,
        // the height falls to 8 instead of growing to the cap of 276.
        DropdownMenu menu({}, 208, 276, &root);
        EXPECT_EQ(menu.size(), QSize(208, 8));
        DropdownMenu narrow({}, 160, 276, &root);
        EXPECT_EQ(narrow.size(), QSize(160, 8));
    }
}

// What a person sees of the custom list, whatever the window palette: a black panel with
// rounded corners and a light outline, its titles light on it.
TEST_F(DropdownTest, CustomMenuIsABlackRoundedPanelWithAnOutlineAndReadableTitles)
{
    for (const QColor &window : {QColor(0xef, 0xef, 0xef), QColor(Qt::white)}) {
        SCOPED_TRACE(window.name().toStdString());
        // Drawn over a see-through surface, as in the island, with the desktop's light palette:
        // nothing of the list may be filled with it.
        QWidget surface;
        surface.setAttribute(Qt::WA_TranslucentBackground);
        surface.setPalette(QPalette(window));
        DropdownMenu menu({{QStringLiteral("ack"), std::nullopt, {item(QStringLiteral("acknowledge"))}}}, 160, 276,
                          &surface);
        // The menu already exists when the surface is shown, so it becomes visible with it; a
        // child added to a visible parent stays hidden until it is shown itself. Processing events
        // lets pending layout finish before the menu is rendered.
        surface.resize(200, 100);
        surface.show();
        QApplication::processEvents();
        // What the menu and its rows draw themselves, over nothing.
        QImage image(menu.size(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so the alpha checks at the corners mean
        // something only after this fill.
        image.fill(Qt::transparent);
        // Passing DrawChildren alone drops DrawWindowBackground, which is among the default flags
        // and would paint the palette's window colour behind the panel.
        menu.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        ASSERT_EQ(image.width(), 160);
        const int w = image.width(), h = image.height();

        // Inside the panel, around the row and in the padding: the island's black.
        for (const QPoint p : {QPoint(w / 2, 2), QPoint(w - 3, h / 2), QPoint(w / 2, h - 3)}) {
            // For a width of 160 the samples are (80, 2), (157, h / 2) and (80, h - 3), all a few
            // pixels inside the outline.
            const QColor c = image.pixelColor(p);
            EXPECT_LT(c.lightness(), 20) << p.x() << "," << p.y();
            EXPECT_EQ(c.alpha(), 255) << p.x() << "," << p.y();
        }
        // The corners lie outside the rounded outline.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(w - 1, h - 1).alpha(), 0);
        // The outline along the top edge is lighter than the fill.
        EXPECT_GT(image.pixelColor(w / 2, 0).lightness(), image.pixelColor(w / 2, 2).lightness() + 15);
        // The title: its lightest pixels stand out far from the black behind them.
        int lightest = 0;
        // The scan leaves out the top and bottom four rows and the first twelve columns, so the
        // light outline cannot pass for text. It takes the maximum because antialiased glyph edges
        // blend into the black and would pull an average down.
        for (int y = 4; y < h - 4; ++y)
            for (int x = 12; x < w / 2; ++x)
                lightest = std::max(lightest, image.pixelColor(x, y).lightness());
        EXPECT_GT(lightest, 180);
    }
}

TEST_F(DropdownTest, TallMenusAreCappedAndScroll)
{
    QList<DropdownMenuItem> items;
    for (int i = 0; i < 30; ++i)
        items << item(QString::number(i));
    // Width and height cap are left to their defaults, which the next two checks pin at 208 and
    // 276.
    DropdownMenu menu({{QStringLiteral("all"), QStringLiteral("Teams"), items}});
    EXPECT_EQ(menu.height(), 276);
    EXPECT_EQ(menu.width(), 208);
    EXPECT_GT(menu.contentHeight(), 276);
    menu.show();
    QScrollBar *bar = menu.scrollArea()->verticalScrollBar();
    // A scroll range is the content height minus the visible height: content of 900 would give a
    // maximum of 624. The bar itself stays hidden by policy, but its range still drives the
    // scrolling.
    EXPECT_EQ(bar->maximum(), menu.contentHeight() - 276);
    EXPECT_EQ(menu.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Two rows fit under the cap, so the menu takes exactly the height of its content and has
    // nothing to scroll.
    DropdownMenu shortMenu({{QStringLiteral("all"), std::nullopt, {item(QStringLiteral("1")), item(QStringLiteral("2"))}}});
    EXPECT_LT(shortMenu.height(), 276);
    EXPECT_EQ(shortMenu.height(), shortMenu.contentHeight());
}

TEST_F(DropdownTest, ActionsRunOnReleaseAndDisabledRowsIgnoreClicks)
{
    // Declared before the menu because the row actions capture it by reference.
    QStringList ran;
    DropdownMenu menu({{QStringLiteral("s"), std::nullopt,
                        {item(QStringLiteral("1"), false, true, [&] { ran << QStringLiteral("1"); }),
                         item(QStringLiteral("2"), true, false, [&] { ran << QStringLiteral("2"); })}}});
    menu.show();
    const auto rows = menu.findChildren<QAbstractButton *>(QStringLiteral("dropdownRow"));
    // Only the enabled item becomes a button with this name, so rows[0] is item 1; the disabled
    // one is found below under its own name.
    ASSERT_EQ(rows.size(), 1);
    // Press and release are sent one at a time, not through test::click, so that the list can be
    // checked while the button is still down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 5), rows[0]->mapToGlobal(QPointF(20, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows[0], &press);
    EXPECT_TRUE(ran.isEmpty());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 5), rows[0]->mapToGlobal(QPointF(20, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rows[0], &release);
    EXPECT_EQ(ran, QStringList{QStringLiteral("1")});

    QWidget *disabled = menu.findChild<QWidget *>(QStringLiteral("dropdownDisabledRow"));
    ASSERT_NE(disabled, nullptr);
    test::click(disabled);
    EXPECT_EQ(ran.size(), 1);
    // The menu stays as it was: nothing closes or moves.
    EXPECT_TRUE(menu.isVisible());
}

TEST_F(DropdownTest, SectionsDrawDividersBetweenThemAndRowsAreKeptAcrossUpdates)
{
    // The middle section has neither title nor items and still counts: three sections give two
    // dividers, while the single title gives one header.
    DropdownMenu menu({{QStringLiteral("a"), QStringLiteral("Participation"), {item(QStringLiteral("1"))}},
                       {QStringLiteral("b"), std::nullopt, {}},
                       {QStringLiteral("c"), std::nullopt, {item(QStringLiteral("2"))}}});
    EXPECT_EQ(menu.findChildren<QWidget *>(QStringLiteral("dropdownDivider")).size(), 2);
    EXPECT_EQ(menu.findChildren<QWidget *>(QStringLiteral("dropdownSectionHeader")).size(), 1);

    QAbstractButton *before = menu.findChildren<QAbstractButton *>(QStringLiteral("dropdownRow")).first();
    // Same section and item ids as before, with only the selection of item 1 changed, so the row
    // must be updated in place rather than replaced. The old pointer is compared, not
    // dereferenced.
    menu.setSections({{QStringLiteral("a"), QStringLiteral("Participation"), {item(QStringLiteral("1"), true)}},
                      {QStringLiteral("b"), std::nullopt, {}},
                      {QStringLiteral("c"), std::nullopt, {item(QStringLiteral("2"))}}});
    EXPECT_EQ(menu.findChildren<QAbstractButton *>(QStringLiteral("dropdownRow")).first(), before);
}

TEST_F(DropdownTest, ButtonFlipsOpenAndKeepsItsSize)
{
    DropdownButton button(QStringLiteral("All teams"));
    button.resize(button.sizeHint());
    button.show();
    QList<bool> changes;
    // Collecting the signal's values shows that each click emits exactly once, which isOpen()
    // alone could not tell.
    QObject::connect(&button, &DropdownButton::isOpenChanged, [&](bool open) { changes << open; });
    test::click(&button);
    EXPECT_TRUE(button.isOpen());
    test::click(&button);
    EXPECT_FALSE(button.isOpen());
    EXPECT_EQ(changes, (QList<bool>{true, false}));

    const QSize size = button.sizeHint();
    button.setHighlighted(true);
    EXPECT_EQ(button.sizeHint(), size);

    // A label wider than 172 is cut: 172 + 4 + 16 + 16 = 208, the default menu width.
    DropdownButton wide(QString(80, QLatin1Char('W')));
    EXPECT_EQ(wide.sizeHint().width(), 208);
}

TEST_F(DropdownTest, NativeTriggerIgnoresTheCustomFontSettings)
{
    QWidget root;
    Looks::setSurfaceLook(&root, Look::native);
    // Size 20 and semibold differ from the expected 13 regular, so the check fails if the native
    // look lets either argument through.
    DropdownButton native(QStringLiteral("New window"), false, 172, 20, FontWeight::semibold, &root);
    EXPECT_EQ(native.labelFont(), sfFont(13, FontWeight::regular));
    // This button has no parent to take a look from and is expected to use the custom one, where
    // size and weight are honoured.
    DropdownButton custom(QStringLiteral("New window"), false, 172, 13, FontWeight::regular);
    EXPECT_EQ(custom.labelFont(), interFont(13, FontWeight::regular));
}

TEST_F(DropdownTest, FrameReductionKeepsTheLastNonZeroFrame)
{
    const QRectF a(10, 20, 100, 24), b(30, 40, 50, 24);
    // The first argument is the frame held so far and the second the new one. A null new frame
    // leaves the held one in place; otherwise the new one wins.
    EXPECT_EQ(DropdownButton::reduceFrame(QRectF(), a), a);
    EXPECT_EQ(DropdownButton::reduceFrame(a, QRectF()), a);
    EXPECT_EQ(DropdownButton::reduceFrame(a, b), b);

    QWidget space;
    DropdownButton::setCoordinateSpace(&space);
    QWidget inner(&space);
    inner.move(5, 7);
    DropdownButton button(QStringLiteral("Open"), false, 172, 12, FontWeight::medium, &inner);
    button.move(10, 10);
    space.show();
    // The position adds up through the parents to the coordinate space: (5, 7) for inner plus (10,
    // 10) for the button gives (15, 17).
    EXPECT_EQ(button.reportedFrame().topLeft(), QPointF(15, 17));
}

class MenuPrimitivesTest : public test::DesignTest {};

TEST_F(MenuPrimitivesTest, HoveredRowTurnsItsTextWhiteAndTheToggleRowNeverFlipsItself)
{
    // Both rows add to this one counter, so it reads 1 after the first row's click and 2 after the
    // toggle's.
    int runs = 0;
    NativeMenuItemRow row(QStringLiteral("display"), true, QStringLiteral("Built-in display"), QStringLiteral("Default"),
                          true, [&] { ++runs; });
    row.resize(row.sizeHint());
    row.show();
    // The expected colour is resolved from the row's own palette, so the check does not depend on
    // the desktop's colour scheme.
    EXPECT_EQ(row.labelColor(), Tokens::native(NativeColor::label, row.palette()));
    test::hoverEnter(&row);
    EXPECT_EQ(row.labelColor(), QColor(Qt::white));
    // The tolerance absorbs rounding of the alpha: 178 of 255 is about 0.698.
    EXPECT_NEAR(row.badgeColor().alphaF(), 0.7, 0.01);
    test::hoverLeave(&row);
    EXPECT_EQ(row.labelColor(), Tokens::native(NativeColor::label, row.palette()));
    test::click(&row);
    EXPECT_EQ(runs, 1);

    NativeMenuToggleRow toggle(QStringLiteral("mute"), false, QStringLiteral("Mute notifications"), false, [&] { ++runs; });
    toggle.resize(toggle.sizeHint());
    toggle.show();
    test::click(&toggle, QPointF(toggle.width() - 20, toggle.height() / 2.0));  // on the switch
    EXPECT_EQ(runs, 2);
    // The action ran, but it only counts, so the row still reports the state it was built with.
    EXPECT_FALSE(toggle.isOn());
}

} // namespace
} // namespace quellix
