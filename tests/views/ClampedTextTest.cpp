/*
 * Checks how ClampedText turns raw text into display text, counts its visible lines and bounds its
 * height, and how HypothesisExpandedView fills its title and body from an event's payload and
 * routes a tap. The widgets are never shown; the tests read their text and measurements directly.
 */
#include "ViewFixtures.h"
#include "views/ClampedText.h"
#include "views/HypothesisExpandedView.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

TEST(ClampedText, MarkdownStyledOrVerbatimAndCutToItsLines)
{
    ClampedText text;
    text.resize(300, 200);
    text.setLineLimit(6);
    // Newlines come out as U+2028, the line separator. The leading "- " survives because a list is
    // block syntax, which this format leaves alone.
    text.setText("a **bold** word\n- one\nline", ClampedText::Format::inlineMarkdown);
    EXPECT_EQ(text.displayText(), u"a bold word\u2028- one\u2028line"_qs);  // markers gone, no block syntax
    text.setText("a **bold** word", ClampedText::Format::verbatim);
    EXPECT_EQ(text.displayText(), "a **bold** word");

    text.setText("1\n2\n3\n4\n5\n6\n7\n8", ClampedText::Format::verbatim);
    EXPECT_EQ(text.visibleLineCount(), 6);
    EXPECT_TRUE(text.isTruncated());
    text.setText("1\n2", ClampedText::Format::verbatim);
    EXPECT_FALSE(text.isTruncated());
    const int twoLines = text.heightForWidth(300);
    text.setText("words that wrap onto more lines when the width is narrow", ClampedText::Format::verbatim);
    EXPECT_GT(text.heightForWidth(60), text.heightForWidth(600));
    // twoLines is the height of "1\n2", so three times that stands for six lines.
    EXPECT_LE(text.heightForWidth(20), 3 * twoLines);  // never more than the limit of six lines
}

TEST(HypothesisExpandedView, BodyWithBulletsAndTitleFallback)
{
    const Incident incident = makeIncident("i1", makeStatus("s", "Active"));
    // In the body, "- " with a space becomes a bullet, while "-not" stays as typed.
    const Event event = makeEvent("investigation_hypothesis_update",
                                  QJsonObject{{"investigation_hypothesis_update",
                                               QJsonObject{{"summaryVersionId", "v1"}, {"delta", "d"}, {"header", ""},
                                                           {"body", "Cause:\n- *pool* exhausted\n-not a bullet"}}}});
    HypothesisExpandedView view(event, incident);
    EXPECT_EQ(view.titleLabel()->text(), "");  // an empty header stays empty
    EXPECT_EQ(view.body()->displayText(), u"Cause:\u2028\u2022 pool exhausted\u2028-not a bullet"_qs);

    // With no payload the title falls back to a fixed text, unlike the present but empty header
    // above.
    HypothesisExpandedView undecodable(makeEvent("investigation_hypothesis_update"), incident);
    EXPECT_EQ(undecodable.titleLabel()->text(), "Investigation hypothesis updated");
    EXPECT_EQ(undecodable.body()->displayText(), "");

    int viewed = 0;
    undecodable.onView = [&] { ++viewed; };
    undecodable.handleTap();  // no Slack channel, no page: the incident's detail
    EXPECT_EQ(viewed, 1);
}
