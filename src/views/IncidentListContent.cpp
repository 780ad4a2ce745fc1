/*
 * Shows the incident list as one flat run of lines in a QListView and routes clicks back to
 * callbacks. setContent() flattens the sections into model items, keeps the sections for their
 * callbacks, then starts chevron turns and the shimmer from what changed. The delegate measures
 * and paints each line by its kind and passes a left click to activateRow(), which finds the
 * section through the item's index. Animations keep their state in the content widget and request
 * repaints; the delegate reads opacity, angle and mask when it paints.
 */
#include "views/IncidentListContent.h"

#include "views/IncidentListStates.h"
#include "views/IncidentRow.h"
#include "views/ListStateTexts.h"
#include "views/SectionHeaderRow.h"
#include "views/ViewStyle.h"

#include <QHelpEvent>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <limits>

namespace quellix {

using Kind = IncidentListItem::Kind;
using namespace ViewStyle;

namespace {

constexpr int kSpacerHeight = 4;

// The line sits at offset 6 of 13 in the native look, leaving 6 pixels on both sides, and at
// offset 8 of 9 in the custom look, leaving all the space above it. These heights and the offsets
// in paintItem() must change together.
int separatorHeight(bool native)
{
    return native ? 13 : 9;
}

// An item view that keeps the header of the section under its top edge drawn there (custom
// look), so that a long section's rows pass beneath their header.
class StickyHeaderListView final : public QListView {
public:
    StickyHeaderListView(IncidentListContent *content) : QListView(content), m_content(content) {}

protected:
    // Paints the lines first, then draws a second copy of the section's header over them. The
    // header is found by walking up from the line at the top edge: with a header at row 0 and row
    // 4 at the edge, the walk goes 4, 3, 2, 1, 0. It draws nothing extra in the native look, in an
    // empty list or while a separator or trailing message is met first.
    void paintEvent(QPaintEvent *event) override
    {
        QListView::paintEvent(event);
        if (m_content->useNativeStyle())
            return;
        const QModelIndex top = indexAt(QPoint(1, 0));
        if (!top.isValid())
            return;
        const auto *model = m_content->model();
        int row = top.row();
        while (row >= 0 && model->item(row).kind != Kind::header) {
            if (model->item(row).kind == Kind::separator || model->item(row).kind == Kind::trailing)
                return;  // between sections: nothing to pin
            --row;
        }
        if (row < 0)
            return;
        const QRect shown = visualRect(model->index(row));
        if (shown.top() >= 0)
            return;  // the header itself is visible in place
        QPainter p(viewport());
        // The copy takes the height of the real header's line, which already reflects suppressed
        // top padding, so both look the same.
        const QRect pinned(0, 0, viewport()->width(), shown.height());
        m_content->delegate()->paintItem(p, pinned, model->item(row), false);
    }

    // Bypassing the base call is valid just for lines of fixed height. A new kind of line whose
    // height depends on its content must be added to the check, or it keeps its old height after
    // an update.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        // Lines keep their height when their content changes (only the trailing message can
        // wrap differently): repaint just the changed lines instead of laying the list out anew.
        bool heightMayChange = false;
        for (int row = topLeft.row(); row <= bottomRight.row() && !heightMayChange; ++row)
            heightMayChange = m_content->model()->item(row).kind == Kind::trailing;
        if (heightMayChange) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            viewport()->update(visualRect(m_content->model()->index(row)));
    }

    // The header copy stays put while the lines move under it, so its strip needs a fresh paint
    // after a scroll.
    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        if (!m_content->useNativeStyle())
            viewport()->update(0, 0, viewport()->width(), 40);  // the pinned header area
    }

private:
    IncidentListContent *m_content;
};

} // namespace

IncidentListDelegate::IncidentListDelegate(IncidentListContent *content) : QStyledItemDelegate(content), m_content(content)
{
}

// Must agree with paintItem() on each kind's height, since the rect given to painting and hit
// testing comes from here. The wider of the option and the viewport is used because the empty
// message wraps to the width.
QSize IncidentListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool native = m_content->useNativeStyle();
    const IncidentListItem &item = m_content->model()->item(index.row());
    const int width = std::max(option.rect.width(), m_content->view()->viewport()->width());
    switch (item.kind) {
    case Kind::separator: return {width, separatorHeight(native)};
    case Kind::header: return {width, SectionHeaderRow::height(native, item.suppressTopPadding)};
    case Kind::row: return {width, IncidentRow::height(native)};
    case Kind::loadMore: return {width, LoadMoreSectionButton::height(native)};
    case Kind::spacer: return {width, kSpacerHeight};
    case Kind::trailing:
        if (item.message->kind == IncidentListTrailingMessage::Kind::loading)
            return {width, IncidentLoadingState::height(native)};
        // Room for the "view all" link is counted under the same condition that paints it: the
        // texts allow it and a callback exists.
        return {width, IncidentEmptyState::height(
                           width, ListStateTexts::emptyText(item.message->filter, item.message->teamName, item.message->query),
                           ListStateTexts::showsViewAll(item.message->filter, item.message->query)
                               && item.message->onViewAll,
                           native)};
    }
    return {width, 0};
}

// Applies what depends on the moment, the fade and the shimmer, around paintItem(). Painter state
// is saved first so the opacity of one line does not leak into the next.
void IncidentListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    ++m_painted;
    const IncidentListItem &item = m_content->model()->item(index.row());
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setOpacity(painter->opacity() * m_content->revealOpacity());
    // The direct path also covers an empty rect, for which no usable pixmap could be made.
    if (!m_content->isShimmerLine(item) || !m_content->shimmer().altersContent() || option.rect.isEmpty()) {
        paintItem(*painter, option.rect, item, hovered);
        painter->restore();
        return;
    }
    // The line is drawn into a picture of its own, masked by the shimmer, then put in place.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels so text stays sharp: a 300 by 40 line at ratio 2 gets a 600 by 80
    // pixmap, while the painter on it still works in 300 by 40 units.
    QPixmap line(option.rect.size() * dpr);
    line.setDevicePixelRatio(dpr);
    line.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixmap is drawn. The mask touches just this
        // line's picture, not what is already painted behind it; the fade is applied once, by the
        // outer painter's opacity.
        QPainter lp(&line);
        paintItem(lp, QRect(QPoint(0, 0), option.rect.size()), item, hovered);
        m_content->shimmer().paintMask(lp, QRectF(QPointF(0, 0), option.rect.size()));
    }
    painter->drawPixmap(option.rect.topLeft(), line);
    painter->restore();
}

// Draws purely from the given rect, because callers pass different ones: the line's place in the
// viewport, the origin of an off-screen pixmap, or the pinned strip at the top.
void IncidentListDelegate::paintItem(QPainter &p, const QRect &rect, const IncidentListItem &item, bool hovered) const
{
    const bool native = m_content->useNativeStyle();
    const QWidget *widget = m_content;
    switch (item.kind) {
    case Kind::separator:
        if (native) {
            const int y = rect.top() + 6;
            const QColor line = nativeColor(NativeRole::separator, widget);
            p.fillRect(QRect(rect.left() + 12, y, rect.width() - 24, 1), line);
        } else {
            QColor line = color(Token::strokePrimary);
            line.setAlphaF(line.alphaF() * 0.5f);
            p.fillRect(QRect(rect.left() + 12, rect.top() + 8, rect.width() - 24, 1), line);
        }
        break;
    case Kind::header:
        SectionHeaderRow::paint(p, rect, item.title, item.isCollapsible, m_content->chevronAngle(item.key, item.isCollapsed),
                                native, item.suppressTopPadding, widget);
        break;
    case Kind::row:
        IncidentRow::paint(p, rect, item.incident, item.isPinning, hovered, native, widget);
        break;
    case Kind::loadMore:
        LoadMoreSectionButton::paint(p, rect, item.isLoading, hovered, native, widget);
        break;
    case Kind::trailing:
        if (item.message->kind == IncidentListTrailingMessage::Kind::loading) {
            IncidentLoadingState::paint(p, rect, native, widget);
        } else {
            const auto &m = *item.message;
            IncidentEmptyState::paint(p, rect, ListStateTexts::emptyText(m.filter, m.teamName, m.query),
                                      ListStateTexts::showsViewAll(m.filter, m.query) && m.onViewAll, false, native,
                                      widget);
        }
        break;
    case Kind::spacer:
        break;
    }
}

// Acts on release of the left button inside the line. Position and rect are both in viewport
// coordinates, which lets activateRow() test them against the unpin control and the link.
// Returning true marks the event as handled.
bool IncidentListDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    m_content->activateRow(index.row(), mouse->position().toPoint(), option.rect);
    return true;
}

// The unpin control is painted, not a widget, so its tooltip is decided here by the same rect that
// activateRow() tests for clicks. Elsewhere a tooltip still showing is hidden, and the event
// counts as handled either way.
bool IncidentListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const IncidentListItem &item = m_content->model()->item(index.row());
    if (item.kind == Kind::row && IncidentRow::hasUnpinControl(item.isPinning, m_content->useNativeStyle())
        && IncidentRow::unpinRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Unpin incident"), view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// m_reveal is built from the member m_timers, since the parameter has been moved from by then;
// m_timers must stay declared before it.
IncidentListContent::IncidentListContent(bool useNativeStyle, QWidget *parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_native(useNativeStyle), m_timers(std::move(timers)), m_view(new StickyHeaderListView(this)),
      m_model(new IncidentListModel(this)), m_delegate(new IncidentListDelegate(this)), m_reveal(m_timers)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    // Tracking and the hover attribute below let lines get their hovered state without a pressed
    // button.
    m_view->setMouseTracking(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(useNativeStyle ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Lays the lines out again when the width changes, which the wrapping empty message needs.
    // Uniform sizes stay off because line heights differ by kind.
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(false);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    if (!useNativeStyle) {
        // Scroll without indicators, as a plain list.
        m_view->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { width: 0px; }"));
    }
    connect(&m_shimmer, &ShimmerState::changed, m_view->viewport(), qOverload<>(&QWidget::update));
}

// Lines whose section index lies outside m_sections are never masked, nor are separators, headers,
// spacers or the trailing message.
bool IncidentListContent::isShimmerLine(const IncidentListItem &item) const
{
    if (item.kind != Kind::row && item.kind != Kind::loadMore)
        return false;
    return item.section >= 0 && item.section < m_sections.size() && !m_sections[item.section].isPinnedSection;
}

// A turn in progress wins over the collapsed flag, which already holds the new state while the
// chevron is still moving.
double IncidentListContent::chevronAngle(const QString &headerKey, bool isCollapsed) const
{
    if (const auto it = m_chevrons.find(headerKey); it != m_chevrons.end())
        return it->second.angle;
    return isCollapsed ? 0 : 90;
}

// The order matters. Flattening reads the sections before they are moved away, and m_sections is
// replaced before the model so that reactions to model signals find the new sections. The old
// items are copied beforehand, as the chevrons turn by comparing them with the new ones, and the
// fixed native height is taken once the model is filled.
void IncidentListContent::setContent(QList<IncidentSectionData> sections, std::optional<TrailingMessage> trailingMessage,
                                     bool suppressFirstSectionTopPadding, bool isRefreshing)
{
    auto items = flattenIncidentList(sections, trailingMessage, suppressFirstSectionTopPadding, isRefreshing, m_native);
    m_sections = std::move(sections);
    const QList<IncidentListItem> before = m_model->items();
    m_model->setItems(std::move(items));
    turnChevrons(before);
    if (m_native)
        m_view->setFixedHeight(sizeHint().height());
    updateGeometry();
    updateShimmer();
}

QSize IncidentListContent::sizeHint() const
{
    // The native look shows every line and its host scrolls; the custom look scrolls itself
    // inside the island's frame.
    const int cap = m_native ? std::numeric_limits<int>::max() : maxCustomHeight;
    QStyleOptionViewItem option;
    // Before layout the widget may be narrower than a usable line, so wrapping text is measured at
    // 200 pixels or more.
    option.rect = QRect(0, 0, std::max(width(), 200), 0);
    int h = 0;
    // Stops measuring once the cap is reached: with 240 pixels counted and a next line of 44, the
    // sum is 284, the loop ends and 260 is returned. The native look measures every line, so its
    // cost grows with the list.
    for (int row = 0; row < m_model->rowCount() && h < cap; ++row)
        h += m_delegate->sizeHint(option, m_model->index(row)).height();
    return {320, std::min(h, cap)};
}

QSize IncidentListContent::minimumSizeHint() const
{
    // The scrolling list may be as short as its lines; its scroll area would ask for more.
    return m_native ? QWidget::minimumSizeHint() : QSize(0, 0);
}

void IncidentListContent::activateRow(int row, const QPoint &pos, const QRect &rect)
{
    const IncidentListItem item = m_model->item(row);  // a copy: the action may change the model
    // Null when the line belongs to no section; the header and "Load more" cases check for it. The
    // pointer goes into m_sections, so it must not be used after a callback, which may replace
    // that list through setContent().
    const IncidentSectionData *section =
        item.section >= 0 && item.section < m_sections.size() ? &m_sections[item.section] : nullptr;
    switch (item.kind) {
    case Kind::row:
        // A click on the unpin control does not fall through to selecting the incident, even when
        // onUnpin is unset.
        if (IncidentRow::hasUnpinControl(item.isPinning, m_native) && IncidentRow::unpinRect(rect).contains(pos)) {
            if (onUnpin)
                onUnpin();
        } else if (onSelectIncident) {
            onSelectIncident(item.incident);
        }
        break;
    case Kind::header:
        if (section && section->onToggle) {
            // Called through a copy: a toggle that leads to setContent() destroys the stored
            // function while it would still be running.
            auto toggle = section->onToggle;
            toggle();
        }
        break;
    case Kind::loadMore:
        if (!item.isLoading && section && section->onLoadMore) {
            auto loadMore = section->onLoadMore;
            loadMore();  // the task runs on by itself; its outcome comes back through the store
        }
        break;
    case Kind::trailing: {
        const auto &m = *item.message;
        // The link responds under the conditions that paint it, and just inside its text's rect; a
        // click elsewhere on the message does nothing.
        if (m.kind == IncidentListTrailingMessage::Kind::empty && m.onViewAll
            && ListStateTexts::showsViewAll(m.filter, m.query)
            && IncidentEmptyState::linkRect(rect, ListStateTexts::emptyText(m.filter, m.teamName, m.query), m_native)
                   .contains(pos)) {
            auto viewAll = m.onViewAll;
            viewAll();
        }
        break;
    }
    default:
        break;
    }
}

void IncidentListContent::updateShimmer()
{
    bool any = false;
    for (const auto &item : m_model->items())
        if (item.shimmer) {
            any = true;
            break;
        }
    // Set only on a change: setting it inactive again would restart the fade.
    if (any != m_shimmer.isActive())
        m_shimmer.setActive(any);
}

// Animates collapsible headers found in both lists whose state differs. A new header, or a change
// while the widget is hidden, gets no turn and shows its final angle through chevronAngle().
void IncidentListContent::turnChevrons(const QList<IncidentListItem> &before)
{
    QHash<QString, bool> wasCollapsed;
    for (const auto &item : before)
        if (item.kind == Kind::header && item.isCollapsible)
            wasCollapsed.insert(item.key, item.isCollapsed);
    for (const auto &item : m_model->items()) {
        if (item.kind != Kind::header || !item.isCollapsible)
            continue;
        const auto was = wasCollapsed.constFind(item.key);
        if (was == wasCollapsed.cend() || *was == item.isCollapsed || !isVisible())
            continue;
        const QString key = item.key;
        ChevronTurn &turn = m_chevrons[key];
        // A fresh entry starts from the angle of the old state; an entry still present keeps its
        // current angle.
        if (!turn.animation) {
            turn.angle = *was ? 0 : 90;
            turn.animation = std::make_unique<FrameAnimation>(m_timers);
        }
        // A chevron at 60 degrees on its way to 90 that is collapsed again runs from 60 to 0, so
        // halfway through it stands at 30.
        turn.from = turn.angle;  // a turn reversed midway starts where the chevron is
        turn.to = item.isCollapsed ? 0 : 90;
        turn.animation->start(
            chevronDuration, QEasingCurve(QEasingCurve::InOutQuad),
            [this, key](double v) {
                ChevronTurn &t = m_chevrons[key];
                t.angle = t.from + (t.to - t.from) * v;
                updateLine(key);
            },
            [this, key] {
                // Removed after the frame callback has returned, from the event loop.
                QMetaObject::invokeMethod(this, [this, key] {
                    // The key is looked up again because a new turn of the same header may have
                    // started before this queued call runs; a running animation must stay. Erasing
                    // inside the finish callback itself would destroy the animation that is
                    // calling it.
                    const auto it = m_chevrons.find(key);
                    if (it != m_chevrons.end() && !it->second.animation->isRunning())
                        m_chevrons.erase(it);
                }, Qt::QueuedConnection);
            });
    }
}

// Repaints the first line with this key. In the custom look the real header may be scrolled out of
// view while its copy is pinned, so the top strip is repainted as well.
void IncidentListContent::updateLine(const QString &key)
{
    const auto &items = m_model->items();
    for (int row = 0; row < items.size(); ++row)
        if (items[row].key == key) {
            m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
            if (!m_native)
                m_view->viewport()->update(0, 0, m_view->viewport()->width(), 40);  // pinned header copy
            return;
        }
}

void IncidentListContent::showEvent(QShowEvent *)
{
    // Tells the shimmer it is on screen in both looks; the fade below is skipped in the native
    // look, where the opacity keeps its value of 1.
    m_shimmer.setOnScreen(true);
    if (m_native)
        return;
    // The custom look fades the list in each time it is shown (the first display and each
    // time it replaces the loading, empty or error view).
    m_revealOpacity = 0;
    m_reveal.start(revealDuration, QEasingCurve(QEasingCurve::OutQuad), [this](double v) {
        m_revealOpacity = v;
        m_view->viewport()->update();
    });
}

// Stops the fade and restores full opacity, so a list hidden midway is not left half transparent;
// the next show in the custom look starts again from 0.
void IncidentListContent::hideEvent(QHideEvent *)
{
    m_shimmer.setOnScreen(false);
    m_reveal.stop();
    m_revealOpacity = 1;
}

} // namespace quellix
