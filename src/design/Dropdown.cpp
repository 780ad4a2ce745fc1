/*
 * Builds the two halves of a dropdown: a menu panel with one widget for each divider, header and
 * item, and a trigger with a label and a caret. New sections either update the existing rows in
 * place or go through rebuild; both paths end in relayout, which sizes the column, the scroll area
 * and the outline together. m_rowWidgets keeps the widgets in top-to-bottom order, and the
 * in-place path finds its rows by counting through it. DropdownButton and DropdownButtonLabel
 * share one static size function and one static paint function, and the button tells its owner
 * about its open state and its frame through signals.
 */
#include "design/Dropdown.h"

#include "base/Constants.h"
#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/MenuPrimitives.h"
#include "design/Painting.h"
#include "design/Tokens.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quellix {

// Looks through all sections, because one selected item anywhere makes every row of the menu leave
// room for the check mark. Disabled items count too, although their rows draw no mark.
bool hasSelection(const QList<DropdownSection> &sections)
{
    for (const auto &section : sections)
        for (const auto &item : section.items)
            if (item.isSelected)
                return true;
    return false;
}

namespace {

// Side padding, gap, check-mark width and icon width of a row. DropdownDisabledRow::textLeft adds
// up the same values, so titles of enabled and disabled rows start at the same place when there is
// no icon.
constexpr qreal kRowPadX = 12, kSpacing = 8, kMark = 14, kIcon = 14;

QFont rowFont(bool native)
{
    return native ? sfFont(13, FontWeight::regular) : interFont(13, FontWeight::regular);
}

// The check-mark column: nothing when no item of the menu is selected.
qreal paintMark(QPainter &p, qreal x, const QRectF &row, bool menuHasSelection, bool selected, const QColor &color)
{
    if (!menuHasSelection)
        return x;
    if (selected)
        IconLibrary::paintSymbol(p, QRectF(x, row.center().y() - 6, kMark, 12), QStringLiteral("checkmark"), 12, color);
    // Moves on by 14 + 8 = 22 whether or not this row is the selected one, so the titles stay
    // aligned.
    return x + kMark + kSpacing;
}

// An enabled row.
class DropdownRow final : public LookAware<QAbstractButton> {
public:
    DropdownRow(QWidget *parent) : LookAware<QAbstractButton>(parent)
    {
        setObjectName(QStringLiteral("dropdownRow"));
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // An item without an action can still be clicked; the click then does nothing.
            if (m_item.action)
                m_item.action();
        });
    }
    // Used both for a new row and for updating one in place. It leaves m_hovered alone, so a row
    // under the pointer stays highlighted when its item changes.
    void setItem(const DropdownMenuItem &item, bool menuHasSelection)
    {
        m_item = item;
        m_menuHasSelection = menuHasSelection;
        setAccessibleName(item.title);
        setFixedHeight(rowHeight());
        update();
    }
    int rowHeight() const
    {
        // Native rows take their padding from the highlight row (4), custom rows pad by 8.
        return int(std::ceil(Painting::lineHeight(rowFont(isNative())) + (isNative() ? 8 : 16)));
    }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool native = isNative();
        QColor text, mark, tint;
        if (native) {
            if (m_hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(Tokens::native(NativeColor::accent, palette()));
                p.drawPath(Painting::roundedRect(rect(), 6));
            }
            // On the accent fill everything turns white, since the normal label colour is meant
            // for the plain menu background.
            text = mark = tint = m_hovered ? Tokens::white() : Tokens::native(NativeColor::label, palette());
        } else {
            if (m_hovered)
                Painting::paintHoverVeil(p, rect(), 6);
            text = tint = Tokens::color(ColorToken::contentPrimary);
            mark = Tokens::color(ColorToken::contentTertiary);
        }
        // x walks from left to right over the optional parts. In a menu with a selection, a row
        // with an icon has its icon at 12 + 22 = 34 and its title at 34 + 14 + 8 = 56; with
        // neither, the title starts at 12.
        const QRectF r = QRectF(rect()).adjusted(kRowPadX, 0, -kRowPadX, 0);
        qreal x = paintMark(p, r.left(), r, m_menuHasSelection, m_item.isSelected, mark);
        if (m_item.leadingIcon) {
            const QRectF frame(x, r.center().y() - kIcon / 2, kIcon, kIcon);
            const DropdownIcon &icon = *m_item.leadingIcon;
            switch (icon.kind) {
            case DropdownIcon::Kind::original:
                // The icon set is monochrome: an "original" icon keeps the text colour.
                IconLibrary::paint(p, frame, icon.name, text);
                break;
            case DropdownIcon::Kind::templateImage: IconLibrary::paint(p, frame, icon.name, tint); break;
            case DropdownIcon::Kind::system: IconLibrary::paintSymbol(p, frame, icon.name, kIcon, tint); break;
            }
            x += kIcon + kSpacing;
        }
        // The title gets what is left up to the right padding. The width is held at 0 or more
        // because the mark and the icon can use up a very narrow row.
        Painting::drawTextLine(p, QRectF(x, 0, std::max<qreal>(0, r.right() - x), height()), rowFont(native), text,
                               m_item.title, Qt::AlignLeft, true);
    }
    void enterEvent(QEnterEvent *e) override
    {
        if (!m_hovered) {
            m_hovered = true;
            update();
        }
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        if (m_hovered) {
            m_hovered = false;
            update();
        }
        QAbstractButton::leaveEvent(e);
    }
    void hideEvent(QHideEvent *e) override
    {
        // Clears the highlight even if no leave event arrives, so a menu that is shown again does
        // not start with a stale highlighted row.
        m_hovered = false;
        QAbstractButton::hideEvent(e);
    }

private:
    DropdownMenuItem m_item;
    bool m_menuHasSelection = false;
    bool m_hovered = false;
};

// A row that cannot be clicked: no icon, no check mark, its title wraps.
class DropdownDisabledRow final : public LookAware<QWidget> {
public:
    DropdownDisabledRow(QWidget *parent) : LookAware<QWidget>(parent)
    {
        setObjectName(QStringLiteral("dropdownDisabledRow"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // `width` is the row's width inside the column's margins. It is passed in because the height
    // depends on wrapping and must be known before the layout has given the row its real width.
    void setItem(const DropdownMenuItem &item, bool menuHasSelection, qreal width)
    {
        m_title = item.title;
        m_menuHasSelection = menuHasSelection;
        setAccessibleName(item.title);
        setFixedHeight(heightFor(width));
        update();
    }
    // Where the title starts: 12, or 12 + 14 + 8 = 34 when the menu reserves the check-mark
    // column.
    qreal textLeft() const { return kRowPadX + (m_menuHasSelection ? kMark + kSpacing : 0); }
    // Measures the wrapped title in a box of practically unlimited height, then adds 8 above and 8
    // below. For a 192-wide row in a menu with a selection, the text wraps at 192 - 34 - 12 = 146.
    // The width is kept at 1 or more, and an empty title still gets the height of one line.
    int heightFor(qreal width) const
    {
        const QFontMetricsF fm(rowFont(isNative()));
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max<qreal>(1, width - textLeft() - kRowPadX), 1e6),
                                         Qt::TextWordWrap, m_title);
        return int(std::ceil(std::max(r.height(), fm.height()) + 16));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(rowFont(isNative()));
        p.setPen(isNative() ? Tokens::native(NativeColor::secondaryLabel, palette())
                            : Tokens::color(ColorToken::contentTertiary));
        // The same left edge, right padding and 8-point margins as in heightFor; if the two
        // differ, the text wraps at another place than was measured and may not fit.
        p.drawText(QRectF(textLeft(), 8, std::max<qreal>(0, width() - textLeft() - kRowPadX), height() - 16),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
    bool m_menuHasSelection = false;
};

// The custom look's section title: Inter 12 medium, contentTertiary, 12 / 8 / 2, wrapping.
class DropdownSectionTitle final : public QWidget {
public:
    DropdownSectionTitle(const QString &title, qreal width, QWidget *parent) : QWidget(parent), m_title(title)
    {
        setObjectName(QStringLiteral("dropdownSectionHeader"));
        const QFontMetricsF fm(interFont(12, FontWeight::medium));
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max<qreal>(1, width - 24), 1e6), Qt::TextWordWrap, title);
        // The wrapped height, at least one line, plus 8 above and 2 below. paintEvent uses the
        // same margins, with 12 on each side.
        setFixedHeight(int(std::ceil(std::max(r.height(), fm.height()) + 10)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(interFont(12, FontWeight::medium));
        p.setPen(Tokens::color(ColorToken::contentTertiary));
        p.drawText(QRectF(12, 8, std::max(0, width() - 24), height() - 10), Qt::TextWordWrap | Qt::AlignLeft, m_title);
    }

private:
    QString m_title;
};

// The line between sections: 12 at the sides, 4 above and below.
class DropdownDivider final : public LookAware<QWidget> {
public:
    DropdownDivider(QWidget *parent) : LookAware<QWidget>(parent)
    {
        setObjectName(QStringLiteral("dropdownDivider"));
        // 4 above, a 1-point line and 4 below; paintEvent puts the line at y = 4.
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF line(12, 4, std::max(0, width() - 24), 1);
        if (isNative()) {
            p.fillRect(line, Tokens::native(NativeColor::separator, palette()));
        } else {
            p.setOpacity(0.5);
            p.fillRect(line, Tokens::color(ColorToken::strokePrimary));
        }
    }
};

// The custom chrome's outline, drawn over the rows.
class DropdownBorder final : public LookAware<QWidget> {
public:
    // The outline covers the whole menu and lies above the rows, so without this attribute it
    // would catch their clicks and hover.
    DropdownBorder(QWidget *parent) : LookAware<QWidget>(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (isNative())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Tokens::color(ColorToken::strokePrimary), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width, so the 1-point line lies fully inside the widget and is not
        // clipped at its edges.
        p.drawPath(Painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
    }
};

} // namespace

// ---- DropdownMenu -----------------------------------------------------------------------

DropdownMenu::DropdownMenu(const QList<DropdownSection> &sections, qreal width, qreal maxHeight, QWidget *parent)
    : LookAware<QWidget>(parent), m_sections(sections), m_width(width), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("dropdownMenu"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column keeps the size relayout gives it. If the scroll area resized it to the viewport,
    // a long menu would have nothing to scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(0);
    // Leaves the column's size to relayout; by default the layout would impose its own minimum
    // size on the widget.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Hands ownership of the column, which was created without a parent, to the scroll area.
    m_scroll->setWidget(m_column);
    // QScrollArea::setWidget switches the widget's background filling on: the rows must lie
    // on the menu's own rounded fill, not on the palette's window colour.
    m_column->setAutoFillBackground(false);
    m_border = new DropdownBorder(this);
    rebuild();
}

void DropdownMenu::setSections(const QList<DropdownSection> &sections)
{
    // Tested against the old sections, so it has to come before m_sections is replaced.
    if (sameShape(sections)) {
        // Same sections and rows: update each row in place (keeps hover and scroll position).
        m_sections = sections;
        const bool selection = hasSelection(m_sections);
        // Walks the sections in the order in which rebuild created the widgets. With a header and
        // two items in the first section and one item without a header in the second, the items
        // sit at 1, 2 and 4: the header is 0 and the divider 3. A widget added in rebuild needs a
        // matching step here.
        int index = 0;
        for (int s = 0; s < m_sections.size(); ++s) {
            if (s > 0)
                ++index;  // divider
            if (m_sections[s].header)
                ++index;
            for (const auto &item : m_sections[s].items) {
                QWidget *w = m_rowWidgets[index++];
                // sameShape has made sure that no item changed between enabled and disabled, so
                // each widget still has the class its item needs.
                if (auto *row = dynamic_cast<DropdownRow *>(w))
                    row->setItem(item, selection);
                else if (auto *disabled = dynamic_cast<DropdownDisabledRow *>(w))
                    disabled->setItem(item, selection, m_width - 8);
            }
        }
        // A new title can wrap to another number of lines in a disabled row, which changes the
        // total height.
        relayout();
        return;
    }
    m_sections = sections;
    rebuild();
}

// True when the existing widgets can be kept: the same section ids, headers and item counts, and
// the same item ids and enabled states in the same order. Titles, icons, actions and selection may
// differ, because setItem replaces them. Headers must be equal because the in-place update skips
// their widgets.
bool DropdownMenu::sameShape(const QList<DropdownSection> &sections) const
{
    if (sections.size() != m_sections.size())
        return false;
    for (int s = 0; s < sections.size(); ++s) {
        const auto &a = sections[s];
        const auto &b = m_sections[s];
        if (a.id != b.id || a.header != b.header || a.items.size() != b.items.size())
            return false;
        for (int i = 0; i < a.items.size(); ++i)
            if (a.items[i].id != b.items[i].id || a.items[i].isEnabled != b.items[i].isEnabled)
                return false;
    }
    return true;
}

void DropdownMenu::rebuild()
{
    // Deleting a widget also takes it out of its layout, so m_layout is empty again before the new
    // rows are added.
    for (QWidget *w : std::as_const(m_rowWidgets))
        delete w;
    m_rowWidgets.clear();
    const bool selection = hasSelection(m_sections);
    // The menu's width less the column's 4-point margins on both sides, which is the width the
    // rows will get.
    const qreal inner = m_width - 8;
    for (int s = 0; s < m_sections.size(); ++s) {
        const DropdownSection &section = m_sections[s];
        // Dividers stand only between sections, so the first section has none above it.
        if (s > 0)
            m_rowWidgets << new DropdownDivider(m_column);
        if (section.header) {
            if (isNative())
                m_rowWidgets << new NativeMenuSectionHeader(*section.header, m_column);
            else
                m_rowWidgets << new DropdownSectionTitle(*section.header, inner, m_column);
        }
        for (const DropdownMenuItem &item : section.items) {
            if (item.isEnabled) {
                auto *row = new DropdownRow(m_column);
                row->setItem(item, selection);
                m_rowWidgets << row;
            } else {
                auto *row = new DropdownDisabledRow(m_column);
                row->setItem(item, selection, inner);
                m_rowWidgets << row;
            }
        }
    }
    for (QWidget *w : std::as_const(m_rowWidgets))
        m_layout->addWidget(w);
    relayout();
}

// The full height of the rows before any limit. It starts at 8 for the column's top and bottom
// margins. A widget with a fixed height counts with that height, since its size hint may say
// something else; the others count with their hint.
int DropdownMenu::contentHeight() const
{
    int h = 8;
    for (QWidget *w : m_rowWidgets)
        h += w->height() > 0 && w->minimumHeight() == w->maximumHeight() ? w->minimumHeight() : w->sizeHint().height();
    return h;
}

// Gives the column its full height but caps the menu at m_maxHeight, and the rest is reached by
// scrolling: 500 points of rows with a limit of 300 make a 300-high menu over a 500-high column.
// It must run after any change to the rows.
void DropdownMenu::relayout()
{
    const int w = int(m_width);
    const int content = contentHeight();
    m_column->setFixedSize(w, content);
    const int h = std::min(content, int(m_maxHeight));
    setFixedSize(w, h);
    m_scroll->setGeometry(0, 0, w, h);
    m_border->setGeometry(0, 0, w, h);
    m_border->raise();
    updateGeometry();
}

QSize DropdownMenu::sizeHint() const
{
    // The same cap as in relayout, so that the hint and the fixed size agree.
    return QSize(int(m_width), std::min(contentHeight(), int(m_maxHeight)));
}

void DropdownMenu::resizeEvent(QResizeEvent *)
{
    m_scroll->setGeometry(rect());
    m_border->setGeometry(rect());
}

// An in-place update is not enough here: the class of the header widgets is chosen when they are
// built, and the row heights depend on the look's font and padding.
void DropdownMenu::lookChanged()
{
    rebuild();
    update();
}

void DropdownMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isNative()) {
        MenuPrimitives::paintMenuBackground(p, rect(), 8, palette());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Constants::Colors::islandBackground());
    p.drawPath(Painting::roundedRect(rect(), 8));
}

// ---- DropdownButtonLabel ------------------------------------------------------------------

namespace {
constexpr qreal kLabelPadX = 8, kLabelPadY = 4, kCaretGap = 4, kCaret = 16;

// The native look has one fixed trigger font; the size and weight given by the caller count only
// in the custom look.
QFont triggerFont(bool native, qreal size, FontWeight weight)
{
    return native ? sfFont(13, FontWeight::regular) : interFont(size, weight);
}
} // namespace

// The label's width, cut at `maxLabelWidth`, plus 8 + 4 + 16 + 8 = 36 for padding, gap and caret.
// A 100-wide label with a limit of 80 gives 116. The height is the larger of the line and the
// 16-point caret, plus 8.
QSize DropdownButtonLabel::sizeFor(const QFont &font, const QString &label, qreal maxLabelWidth)
{
    const qreal text = std::min(Painting::textWidth(font, label), maxLabelWidth);
    const qreal w = kLabelPadX + text + kCaretGap + kCaret + kLabelPadX;
    const qreal h = std::max(Painting::lineHeight(font), kCaret) + 2 * kLabelPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void DropdownButtonLabel::paint(QPainter &p, const QRectF &rect, const QFont &font, const QString &label,
                                qreal maxLabelWidth, bool highlighted, bool native, const QPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Painting::roundedRect(rect, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(native ? Tokens::native(NativeColor::secondaryFill, palette) : Tokens::color(ColorToken::surfacePrimary));
    p.drawPath(shape);
    if (highlighted) {
        p.setPen(QPen(Tokens::color(ColorToken::strokePrimary), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Painting::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6));
    }
    // Limited in the same way as in sizeFor, so the caret fits: with 80 for the text it starts at
    // 8 + 80 + 4 = 92 and ends at 108, leaving the 8 points of right padding.
    const qreal text = std::min(Painting::textWidth(font, label), maxLabelWidth);
    const QColor textColor = native ? Tokens::native(NativeColor::label, palette) : Tokens::color(ColorToken::contentPrimary);
    Painting::drawTextLine(p, QRectF(rect.left() + kLabelPadX, rect.top(), text, rect.height()), font, textColor, label,
                           Qt::AlignLeft, true);
    const QColor caret = native ? Tokens::native(NativeColor::secondaryLabel, palette)
                                : Tokens::color(ColorToken::contentSecondary);
    IconLibrary::paint(p, QRectF(rect.left() + kLabelPadX + text + kCaretGap, rect.center().y() - kCaret / 2, kCaret, kCaret),
                       QStringLiteral("caret-down"), caret);
    p.restore();
}

DropdownButtonLabel::DropdownButtonLabel(const QString &label, bool isHighlighted, qreal maxLabelWidth, qreal fontSize,
                                         FontWeight fontWeight, QWidget *parent)
    : LookAware<QWidget>(parent), m_label(label), m_highlighted(isHighlighted), m_maxLabelWidth(maxLabelWidth),
      m_fontSize(fontSize), m_fontWeight(fontWeight)
{
    setObjectName(QStringLiteral("dropdownButtonLabel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DropdownButtonLabel::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

void DropdownButtonLabel::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QFont DropdownButtonLabel::labelFont() const
{
    return triggerFont(isNative(), m_fontSize, m_fontWeight);
}

QColor DropdownButtonLabel::caretColor() const
{
    // The same choice that paint makes for the caret; the two have to change together for this to
    // report the colour drawn.
    return isNative() ? Tokens::native(NativeColor::secondaryLabel, palette()) : Tokens::color(ColorToken::contentSecondary);
}

QSize DropdownButtonLabel::sizeHint() const
{
    return sizeFor(labelFont(), m_label, m_maxLabelWidth);
}

void DropdownButtonLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), labelFont(), m_label, m_maxLabelWidth, m_highlighted, isNative(), palette());
}

// ---- DropdownButton -----------------------------------------------------------------------

namespace {
constexpr const char *kSpaceProperty = "quellixDropdownSpace";
}

DropdownButton::DropdownButton(const QString &label, bool isHighlighted, qreal maxLabelWidth, qreal fontSize,
                               FontWeight fontWeight, QWidget *parent)
    : LookAware<QAbstractButton>(parent), m_label(label), m_highlighted(isHighlighted), m_maxLabelWidth(maxLabelWidth),
      m_fontSize(fontSize), m_fontWeight(fontWeight)
{
    setObjectName(QStringLiteral("dropdownButton"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    // A click only flips the open state; listeners learn of it from isOpenChanged.
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!m_open); });
}

void DropdownButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void DropdownButton::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

// An unchanged value emits nothing, so a listener may set the same state back without starting a
// loop. m_open is stored before the signal, so listeners already read the new state.
void DropdownButton::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit isOpenChanged(open);
}

QFont DropdownButton::labelFont() const
{
    return triggerFont(isNative(), m_fontSize, m_fontWeight);
}

QSize DropdownButton::sizeHint() const
{
    return DropdownButtonLabel::sizeFor(labelFont(), m_label, m_maxLabelWidth);
}

void DropdownButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DropdownButtonLabel::paint(p, rect(), labelFont(), m_label, m_maxLabelWidth, m_highlighted, isNative(), palette());
}

// Marks a widget as the origin for reported frames. `space` must not be null and must be an
// ancestor of the button to have an effect. Marking it does not itself trigger a report; the next
// move, resize or show of the button does.
void DropdownButton::setCoordinateSpace(QWidget *space)
{
    space->setProperty(kSpaceProperty, true);
}

QRectF DropdownButton::reduceFrame(const QRectF &accumulated, const QRectF &next)
{
    // The latest real frame wins, and a default-constructed one counts as no report. After (10,
    // 20, 80, 24), an incoming QRectF() keeps that frame, while (10, 50, 80, 24) replaces it.
    return next == QRectF() ? accumulated : next;
}

// Finds the nearest marked ancestor and emits the button's frame in its coordinates. Without such
// an ancestor nothing is reported.
void DropdownButton::reportFrame()
{
    QWidget *space = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->property(kSpaceProperty).toBool()) {
            space = w;
            break;
        }
    if (!space)
        return;
    const QRectF frame(mapTo(space, QPoint(0, 0)), size());
    // Move, resize and show can all arrive for one layout pass, and only a real change is passed
    // on. An empty frame is dropped, so m_frame keeps the last usable one.
    if (frame == m_frame || frame.isEmpty())
        return;
    m_frame = frame;
    emit frameChanged(frame);
}

void DropdownButton::moveEvent(QMoveEvent *e)
{
    reportFrame();
    QAbstractButton::moveEvent(e);
}

void DropdownButton::resizeEvent(QResizeEvent *e)
{
    reportFrame();
    QAbstractButton::resizeEvent(e);
}

void DropdownButton::showEvent(QShowEvent *e)
{
    reportFrame();
    QAbstractButton::showEvent(e);
}

} // namespace quellix
