// The island's expanded event and hypothesis cards end in the design system's footer bar: one
// bar, under the card's row, edge to edge, carrying the pinned-incident caption, and wrapping
// its caption when the card is narrow instead of cutting it.

#include "ViewFixtures.h"
#include "base/LoggerFactory.h"
#include "design/Ornaments.h"
#include "views/EventCardParts.h"
#include "views/EventExpandedView.h"
#include "views/HypothesisExpandedView.h"

#include <QFontMetrics>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace quellix;
using namespace quellix::test;

TEST(EventCardFooter, EveryCardEndsInTheDesignSystemsFooterBar)
{
    const Incident incident = makeIncident("i1", makeStatus("s", "Active"));
    const struct {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    } cards[] = {
        {"event card",
         [&] {
             return std::make_unique<EventExpandedView>(makeEvent("incident_update"), incident,
                                                        LoggerFactory::logger("test"));
         }},
        {"hypothesis card",
         [&] {
             const Event event = makeEvent(
                 "investigation_hypothesis_update",
                 QJsonObject{{"investigation_hypothesis_update",
                              QJsonObject{{"summaryVersionId", "v1"}, {"delta", "d"}, {"header", "Pool exhausted"},
                                          {"body", "The pool hit its limit."}}}});
             return std::make_unique<HypothesisExpandedView>(event, incident);
         }},
    };
    for (const auto &c : cards) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> card = c.make();
        const QList<NotificationFooterBar *> bars = card->findChildren<NotificationFooterBar *>();
        ASSERT_EQ(bars.size(), 1);
        NotificationFooterBar *bar = bars.first();
        EXPECT_EQ(bar->text(), EventCardParts::footerText);

        card->resize(420, card->heightForWidth(420) > 0 ? card->heightForWidth(420) : card->sizeHint().height());
        card->show();
        QCoreApplication::processEvents();
        // Under everything else, from edge to edge.
        EXPECT_EQ(bar->geometry().left(), 0);
        EXPECT_EQ(bar->width(), card->width());
        EXPECT_EQ(bar->geometry().bottom(), card->height() - 1);
        for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != bar && child->isVisible())
                EXPECT_LE(child->geometry().bottom(), bar->geometry().top()) << child->metaObject()->className();
        }

        // Narrow: the caption wraps onto more lines and the bar grows to hold them.
        const int oneLine = bar->heightForWidth(420);
        const int narrow = bar->heightForWidth(160);
        EXPECT_GE(narrow, oneLine + QFontMetrics(bar->font()).lineSpacing() / 2);
        card->resize(160, card->heightForWidth(160) > 0 ? card->heightForWidth(160) : card->minimumSizeHint().height());
        card->resize(160, std::max(card->height(), card->sizeHint().height()));
        QCoreApplication::processEvents();
        EXPECT_GE(bar->height(), narrow) << "the caption is cut";
    }
}
