/*
 * Checks the look computed for the island from its status, content, notch, hover and size. One
 * test runs a table over the shape, opacities and hover scale; the other covers the paddings and
 * the header height.
 */
#include "island/IslandBodyStyle.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

TEST(IslandBodyStyle, ShapeStrokeShadowAndSwellPerState)
{
    Incident incident;
    incident.id = QStringLiteral("inc-1");
    const ContentType list = ContentType::incidents();
    const ContentType pinned = ContentType::pinning(incident);
    struct Case {
        const char *name;
        IslandStatus status;
        ContentType content;
        bool notch;
        bool hovering;
        double top, bottom, stroke, shadow, scaleX, scaleY;
    };
    const IslandStatus closed = IslandStatus::closed, opened = IslandStatus::opened;
    // Hovering swells only the closed list without a notch, to 1.03 by 1.1. The pinned bar has a
    // top radius of 6 even on a notch, where the closed list has 0, and keeps its scale when
    // hovered, as does the opened island.
    const QList<Case> cases = {
        {"closed, notch", closed, list, true, false, 0, 14, 0, 0, 1, 1},
        {"closed, no notch", closed, list, false, false, 6, 14, 0, 0, 1, 1},
        {"closed, no notch, hovered", closed, list, false, true, 6, 14, 0, 0, 1.03, 1.1},
        {"pinned bar on a notch, hovered", closed, pinned, true, true, 6, 14, 0, 0, 1, 1},
        {"opened, hovered", opened, list, true, true, 19, 16, 1, 0.8, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = IslandBodyStyle::forState(c.status, c.content, c.notch, c.hovering, {224, 32});
        EXPECT_EQ(style.shape.topCornerRadius, c.top);
        EXPECT_EQ(style.shape.bottomCornerRadius, c.bottom);
        EXPECT_EQ(style.strokeOpacity, c.stroke);
        EXPECT_EQ(style.shadowOpacity, c.shadow);
        EXPECT_EQ(style.hoverScaleX, c.scaleX);
        EXPECT_EQ(style.hoverScaleY, c.scaleY);
    }
}

TEST(IslandBodyStyle, PaddingsFollowTheFooterAndTheHeaderIsAtLeast24High)
{
    // Fixes everything but the content, so differences between these results come from the content
    // alone.
    const auto opened = [](const ContentType &content) {
        return IslandBodyStyle::forState(IslandStatus::opened, content, false, false, {224, 32});
    };
    EXPECT_EQ(opened(ContentType::menu()).bottomPadding, 12);
    EXPECT_EQ(opened(ContentType::terminalSettings()).bottomPadding, 0);
    EXPECT_EQ(opened(ContentType::escalationPrompt({})).bottomPadding, 0);
    EXPECT_EQ(opened(ContentType::menu()).horizontalPadding, 16);
    EXPECT_EQ(opened(ContentType::menu()).headerHeight, 32);

    // A height of 18 is raised to the minimum of 24, while the 32 used above passes through
    // unchanged. Closed, the menu also loses its paddings of 12 and 16.
    const auto closed = IslandBodyStyle::forState(IslandStatus::closed, ContentType::menu(), false, false, {224, 18});
    EXPECT_EQ(closed.bottomPadding, 0);
    EXPECT_EQ(closed.horizontalPadding, 0);
    EXPECT_EQ(closed.headerHeight, 24);
}

} // namespace
