/*
 * Shows styled text cut to a line limit, with a button below it that asks to expand or collapse.
 * Sizing, painting and link clicks all go through one cached text layout per width, so they agree
 * on where lines break. A change of text, state or width runs the same chain: measure the cut and
 * full heights, place the button from them, then ask the parent layout for a new size. The button
 * only emits a request; the text stays as it is until setExpanded is called.
 */
#include "design/ExpandableText.h"

#include "base/SafeURL.h"
#include "design/Painting.h"
#include "design/Tokens.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QUrl>

namespace quellix {

namespace {

constexpr qreal kToggleGap = 8;

// "View more" / "View less" in the toggle style: the same look in every state.
class ToggleButton final : public QAbstractButton {
public:
    explicit ToggleButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("expandToggle"));
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        // The size depends on the current text, so the button has to be resized after each change
        // of label.
        const TextStyle s = toggleButtonStyle();
        return QSize(int(Painting::textWidth(s.font, text())), int(Painting::lineHeight(s.font)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const TextStyle s = toggleButtonStyle();
        Painting::drawTextLine(p, rect(), s.font, s.color, text(), Qt::AlignLeft, false);
    }
};

} // namespace

// The text laid out once for one width.
struct ExpandableText::Layout {
    // Starts at -1, which matches no real widget width.
    qreal width = -1;
    std::unique_ptr<QTextLayout> text;
    QList<qreal> lineTops;  // top of each line, line spacing included
};

// The line limit is raised to at least 1, because textHeight takes 0 to mean "all lines".
ExpandableText::ExpandableText(const QString &text, qreal fontSize, FontWeight fontWeight, const QColor &foregroundColor,
                               const QColor &linkColor, int lineLimit, qreal lineSpacing, bool isExpanded,
                               QWidget *parent)
    : QWidget(parent), m_source(text), m_styled(StyledText::fromMarkdown(text)), m_fontSize(fontSize),
      m_weight(fontWeight), m_color(foregroundColor), m_linkColor(linkColor), m_lineLimit(std::max(1, lineLimit)),
      m_lineSpacing(lineSpacing), m_expanded(isExpanded)
{
    setObjectName(QStringLiteral("expandableText"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped text would not
    // get a height that follows its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_toggle = new ToggleButton(this);
    m_toggle->hide();
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { emit expandRequested(!m_expanded); });
}

// Defined here because Layout is complete only in this file, and deleting the held layouts needs
// the complete type.
ExpandableText::~ExpandableText() = default;

QFont ExpandableText::font() const
{
    return interFont(m_fontSize, m_weight);
}

QAbstractButton *ExpandableText::toggleButton() const
{
    return m_toggle;
}

void ExpandableText::setText(const QString &text)
{
    if (text == m_source)
        return;
    m_source = text;
    m_styled = StyledText::fromMarkdown(text);
    // Both layouts were shaped from the old text and are looked up by width alone, so they must go
    // before measure() runs. Clearing m_hasMeasured likewise forces a new measurement at an
    // unchanged width.
    m_layout.reset();
    m_previousLayout.reset();
    m_layoutsBuilt = 0;
    m_hasMeasured = false;
    m_truncatedHeight = m_fullHeight = 0;
    m_measuredWidth = -1;
    measure();
    placeToggle();
    updateGeometry();
    update();
}

void ExpandableText::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // Set before measure(), which skips while expanded: collapsing thus picks up a width that
    // changed in the meantime.
    m_expanded = expanded;
    measure();
    placeToggle();
    updateGeometry();
    update();
}

// Returns the layout for a width, shaping it on a miss. The reference stays valid until two
// further new widths push that layout out of the cache. Anything else that alters shaping, such as
// font or line spacing, would have to drop both layouts, since only the width is compared.
ExpandableText::Layout &ExpandableText::layoutFor(qreal width) const
{
    // Layouts ask for two widths in turn (the size hint's guess before the text is placed, then
    // its own width), so the last two are kept: the text is shaped once per width.
    if (m_layout && m_layout->width == width)
        return *m_layout;
    if (m_previousLayout && m_previousLayout->width == width) {
        std::swap(m_layout, m_previousLayout);
        return *m_layout;
    }
    ++m_layoutsBuilt;
    auto l = std::make_unique<Layout>();
    l->width = width;
    l->text = std::make_unique<QTextLayout>(m_styled.text, font());
    // A right-to-left text starts at the right edge, as the title above it does.
    l->text->setTextOption(Painting::paragraphOption(m_styled.text));
    l->text->setFormats(m_styled.formats(m_linkColor));
    l->text->beginLayout();
    qreal y = 0;
    for (QTextLine line = l->text->createLine(); line.isValid(); line = l->text->createLine()) {
        // A line width of at least 1 keeps the wrapping defined for a zero or negative width.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        l->lineTops.append(y);
        y += line.height() + m_lineSpacing;
    }
    l->text->endLayout();
    m_previousLayout = std::move(m_layout);
    m_layout = std::move(l);
    return *m_layout;
}

qreal ExpandableText::textHeight(qreal width, int lines) const
{
    Layout &l = layoutFor(width);
    const int count = l.text->lineCount();
    const int shown = lines > 0 ? std::min(lines, count) : count;
    if (shown == 0)
        return 0;
    const QTextLine last = l.text->lineAt(shown - 1);
    return std::ceil(last.y() + last.height());
}

void ExpandableText::measure()
{
    // Measured only while collapsed, once per text and width.
    if (m_expanded || width() <= 0 || (m_hasMeasured && m_measuredWidth == width()))
        return;
    m_truncatedHeight = textHeight(width(), m_lineLimit);
    m_fullHeight = textHeight(width(), 0);
    m_measuredWidth = width();
    m_hasMeasured = true;
}

// The one unit of slack keeps a rounding difference from counting as hidden text. Once expanded
// the button stays, so that the text can be collapsed again.
bool ExpandableText::showsToggle() const
{
    return m_hasMeasured && (m_fullHeight > m_truncatedHeight + 1 || m_expanded);
}

qreal ExpandableText::visibleTextHeight(qreal width) const
{
    return textHeight(width, m_expanded ? 0 : m_lineLimit);
}

int ExpandableText::heightForWidth(int width) const
{
    // The text part uses the width passed in, while showsToggle() relies on the last measurement,
    // taken at the widget's own width.
    qreal h = visibleTextHeight(width);
    if (showsToggle())
        h += kToggleGap + m_toggle->sizeHint().height();
    return int(std::ceil(h));
}

QSize ExpandableText::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

QSize ExpandableText::minimumSizeHint() const
{
    return QSize(0, heightForWidth(width() > 0 ? width() : 300));
}

void ExpandableText::placeToggle()
{
    const bool show = showsToggle();
    // The label comes first, as the size hint on the next line is computed from it.
    m_toggle->setText(m_expanded ? QStringLiteral("View less") : QStringLiteral("View more"));
    m_toggle->resize(m_toggle->sizeHint());
    m_toggle->move(0, int(std::ceil(visibleTextHeight(std::max(1, width())) + kToggleGap)));
    m_toggle->setVisible(show);
}

void ExpandableText::resizeEvent(QResizeEvent *event)
{
    // Read before measure(), which may change the answer.
    const bool before = showsToggle();
    measure();
    placeToggle();
    // The size asked for follows the width (the text wraps anew): a layout that asked before
    // this width was known asks again.
    if (before != showsToggle() || event->size().width() != event->oldSize().width())
        updateGeometry();
}

void ExpandableText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    Layout &l = layoutFor(width());
    const int count = l.text->lineCount();
    const int shown = m_expanded ? count : std::min(count, m_lineLimit);
    const bool cut = shown < count;
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = l.text->lineAt(i);
        if (i == shown - 1 && cut) {
            // The last visible line ends with an ellipsis (on its left in a right-to-left text).
            const QFontMetricsF fm(font());
            const qreal ellipsis = fm.horizontalAdvance(QChar(0x2026));
            const qreal room = width() - ellipsis;
            // With width 200, an ellipsis 10 wide and a line of 260, 190 is kept and the ellipsis
            // starts at 190; right to left, the text is clipped to 10..200 and the ellipsis starts
            // at 0. A line of only 120 is kept whole, with the ellipsis right beside it.
            const qreal kept = std::min<qreal>(line.naturalTextWidth(), room);
            const bool rightToLeft = m_styled.text.isRightToLeft();
            const qreal start = rightToLeft ? width() - kept : 0;
            p.save();
            p.setClipRect(QRectF(start, line.y(), kept, line.height()));
            line.draw(&p, QPointF(0, 0));
            // The clip has to be lifted first, since the ellipsis lies outside it.
            p.restore();
            p.setFont(font());
            p.drawText(QPointF(rightToLeft ? start - ellipsis : kept, line.y() + line.ascent()), QString(QChar(0x2026)));
        } else {
            line.draw(&p, QPointF(0, 0));
        }
    }
}

void ExpandableText::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    Layout &l = layoutFor(width());
    const QPointF pos = e->position();
    for (int i = 0; i < l.text->lineCount(); ++i) {
        const QTextLine line = l.text->lineAt(i);
        // The natural rectangle covers only the text itself, so a click in the blank rest of a
        // line or in the spacing between lines opens nothing.
        const QRectF drawn = line.naturalTextRect();
        if (pos.y() >= line.y() && pos.y() < line.y() + line.height() && pos.x() >= drawn.left()
            && pos.x() <= drawn.right()) {
            // CursorOnCharacter gives the character under the pointer; the nearest gap between
            // characters could fall past a link's last letter.
            const int at = line.xToCursor(pos.x(), QTextLine::CursorOnCharacter);
            if (const StyledText::Link *link = m_styled.linkAt(at))
                SafeURL::openWeb(QUrl(link->url, QUrl::StrictMode));
            return;
        }
    }
}

} // namespace quellix
