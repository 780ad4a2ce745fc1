/*
 * Draws the list's loading and empty messages, both as widgets and through static functions that
 * paint into any given rectangle. Heights, painting and the link's hit area use the same font
 * helpers and padding, and for the empty message the same messageLines wrapping, so what is
 * measured is what is drawn. IncidentEmptyState::setContent stores the text and the link flag,
 * which sizing, painting and mouse handling then read. A change to spacing must be made in height,
 * linkRect and paint together.
 */
#include "views/IncidentListStates.h"

#include "views/ListStateTexts.h"
#include "views/ViewStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace quellix {

using namespace ViewStyle;

namespace {

QFont messageFont(bool native)
{
    return native ? systemFont(13) : interFont(14, QFont::Medium);
}

QColor messageColor(bool native, const QWidget *widget)
{
    return native ? nativeColor(NativeRole::secondaryLabel, widget) : color(Token::contentPrimary);
}

QFont linkFont(bool native)
{
    return native ? systemFont(13) : interFont(13, QFont::Medium);
}

// The message laid out centred in at most two lines, the second elided.
QStringList messageLines(const QString &text, const QFont &font, int width)
{
    // Lines come from QTextLayout one at a time, and the loop stops after the second, so the
    // result never has more than two.
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength is read, since it decides where the line breaks.
        line.setLineWidth(width);
        // The second line takes all the remaining text, not just what fits, so that elidedText can
        // mark the cut with an ellipsis.
        if (lines.size() == 1) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Drops the space left at the break, which would otherwise push the centred line off
        // centre.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

constexpr int hPad = 12;
constexpr int vPad = 16;

} // namespace

IncidentLoadingState::IncidentLoadingState(bool useNativeStyle, QWidget *parent)
    : QWidget(parent), m_native(useNativeStyle)
{
    setAccessibleName(ListStateTexts::loading);
}

QSize IncidentLoadingState::sizeHint() const
{
    return {200, height(m_native)};
}

int IncidentLoadingState::height(bool useNativeStyle)
{
    // One text line between equal paddings: a font height of 17 gives 2 * 16 + 17 = 49.
    return vPad * 2 + QFontMetrics(messageFont(useNativeStyle)).height();
}

void IncidentLoadingState::paint(QPainter &p, const QRect &rect, bool native, const QWidget *widget)
{
    p.save();
    const QFont font = messageFont(native);
    p.setFont(font);
    p.setPen(messageColor(native, widget));
    const QRect area = rect.adjusted(hPad, vPad, -hPad, -vPad);
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(ListStateTexts::loading, Qt::ElideRight, area.width()));
    p.restore();
}

void IncidentLoadingState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Uses the message's own height rather than the widget's, so the text stays at the top of a
    // taller widget.
    paint(p, QRect(0, 0, width(), height(m_native)), m_native, this);
}

IncidentEmptyState::IncidentEmptyState(bool useNativeStyle, QWidget *parent) : QWidget(parent), m_native(useNativeStyle)
{
    // Without tracking, move events arrive only while a button is held, and the link would not
    // react to hovering.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text wraps to one or two lines depending on the width, so the height follows from it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void IncidentEmptyState::setContent(const IncidentTeamFilter &filter, const std::optional<QString> &teamName,
                                    const std::optional<QString> &query, std::function<void()> onViewAll)
{
    const QString text = ListStateTexts::emptyText(filter, teamName, query);
    // Must be worked out before onViewAll is moved into the member below.
    const bool showLink = ListStateTexts::showsViewAll(filter, query) && onViewAll;
    // Stored ahead of the early return, so a click runs the latest action even when nothing
    // visible changed.
    m_onViewAll = std::move(onViewAll);
    if (text == m_text && showLink == m_showLink)
        return;
    m_text = text;
    m_showLink = showLink;
    setAccessibleName(text);
    // A different line count or link changes the height, so the layout has to ask again.
    updateGeometry();
    update();
}

int IncidentEmptyState::heightForWidth(int width) const
{
    return height(width, m_text, m_showLink, m_native);
}

QSize IncidentEmptyState::sizeHint() const
{
    // Before the widget has a width, the height is worked out for the hinted width of 240.
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

int IncidentEmptyState::height(int width, const QString &text, bool showLink, bool native)
{
    const QFont font = messageFont(native);
    // A width of 24 or less leaves nothing between the paddings, so the layout gets at least 1
    // pixel.
    const int lines = int(messageLines(text, font, std::max(1, width - 2 * hPad)).size());
    int h = vPad * 2 + lines * QFontMetrics(font).height();
    // The 4 pixel gap matches the one in linkRect.
    if (showLink)
        h += 4 + QFontMetrics(linkFont(native)).height();
    return h;
}

QRect IncidentEmptyState::linkRect(const QRect &rect, const QString &text, bool native)
{
    const QFont font = messageFont(native);
    const int lines = int(messageLines(text, font, std::max(1, rect.width() - 2 * hPad)).size());
    const QFontMetrics link(linkFont(native));
    const int w = link.horizontalAdvance(ListStateTexts::viewAll);
    // With two message lines of 17 the link starts 16 + 34 + 4 = 54 below the top. If it is 16
    // high, it ends at 70, and the bottom padding completes the 86 that height returns.
    const int top = rect.top() + vPad + lines * QFontMetrics(font).height() + 4;
    return QRect(rect.center().x() - w / 2, top, w, link.height());
}

void IncidentEmptyState::paint(QPainter &p, const QRect &rect, const QString &text, bool showLink, bool linkHovered,
                               bool native, const QWidget *widget)
{
    p.save();
    const QFont font = messageFont(native);
    p.setFont(font);
    p.setPen(messageColor(native, widget));
    // The bottom is not inset because lines are placed by y from the top.
    const QRect area = rect.adjusted(hPad, vPad, -hPad, 0);
    const int lineHeight = QFontMetrics(font).height();
    int y = area.top();
    for (const QString &line : messageLines(text, font, std::max(1, area.width()))) {
        p.drawText(QRect(area.left(), y, area.width(), lineHeight), Qt::AlignHCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    if (showLink) {
        QFont lf = linkFont(native);
        // Only the underline follows the hover; linkRect measures the plain font, so the hit area
        // stays the same.
        lf.setUnderline(linkHovered);
        p.setFont(lf);
        p.setPen(native ? nativeColor(NativeRole::link, widget) : color(Token::contentLink));
        p.drawText(linkRect(rect, text, native), Qt::AlignCenter | Qt::TextSingleLine, ListStateTexts::viewAll);
    }
    p.restore();
}

void IncidentEmptyState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_text, m_showLink, m_linkHovered, m_native, this);
}

void IncidentEmptyState::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = m_showLink && linkRect(rect(), m_text, m_native).contains(event->position().toPoint());
    // Cursor and repaint are touched just when the pointer enters or leaves the link, not on every
    // move.
    if (over != m_linkHovered) {
        m_linkHovered = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void IncidentEmptyState::leaveEvent(QEvent *)
{
    // Leaving the widget brings no further move event, so the hover is cleared here.
    if (m_linkHovered) {
        m_linkHovered = false;
        unsetCursor();
        update();
    }
}

void IncidentEmptyState::mouseReleaseEvent(QMouseEvent *event)
{
    // The link's rectangle is computed afresh from the current size and text, so the click is
    // tested against the place where paint puts the link.
    if (event->button() == Qt::LeftButton && m_showLink && m_onViewAll
        && linkRect(rect(), m_text, m_native).contains(event->position().toPoint()))
        m_onViewAll();
}

} // namespace quellix
