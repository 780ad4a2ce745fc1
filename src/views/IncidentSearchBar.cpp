/*
 * Builds a rounded search bar from a frameless line edit between two small glyph buttons, and
 * reports user edits through textEdited. Typing and the clear button both end in that signal,
 * whereas setText() changes the field silently, so a value coming back from the owner does not
 * start another round. Every change of the text is followed by updateClearButton(), which keeps
 * the clear glyph's painting and mouse handling in step with whether there is text.
 */
#include "views/IncidentSearchBar.h"

#include "views/ViewStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace quellix {

using namespace ViewStyle;

namespace {

QColor secondaryColor(bool native, const QWidget *widget)
{
    return native ? nativeColor(NativeRole::secondaryLabel, widget) : color(Token::contentSecondary);
}

// A glyph-only button: "magnifyingglass" (inert) or "xmark.circle.fill" (clears the text).
class GlyphButton final : public QAbstractButton {
public:
    GlyphButton(const QString &icon, bool native, QWidget *parent) : QAbstractButton(parent), m_icon(icon), m_native(native)
    {
        setFixedSize(14, 14);
        setCursor(Qt::ArrowCursor);
        // Clicking the clear glyph leaves the keyboard focus where it is, so the user can go on
        // typing.
        setFocusPolicy(Qt::NoFocus);
    }
    bool shown = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The widget stays in the layout and merely paints nothing, so the field's width does not
        // jump when the glyph comes or goes.
        if (!shown)
            return;
        QPainter p(this);
        paintIcon(p, m_icon, QRectF(rect()).adjusted(1, 1, -1, -1), secondaryColor(m_native, this));
    }

private:
    QString m_icon;
    bool m_native;
};

} // namespace

IncidentSearchBar::IncidentSearchBar(bool useNativeStyle, bool autoFocus, QWidget *parent)
    : QWidget(parent), m_native(useNativeStyle), m_autoFocus(autoFocus), m_field(new QLineEdit(this)),
      m_clear(new GlyphButton(QStringLiteral("xmark.circle.fill"), useNativeStyle, this))
{
    setObjectName(QStringLiteral("incident-search-bar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    auto *magnifier = new GlyphButton(QStringLiteral("magnifyingglass"), useNativeStyle, this);
    // Presses on the magnifier pass through to the bar, whose mousePressEvent() focuses the field.
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(magnifier);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);

    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search"));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setFont(useNativeStyle ? systemFont(13) : interFont(13));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, useNativeStyle ? nativeColor(NativeRole::label, this) : color(Token::contentPrimary));
    palette.setColor(QPalette::PlaceholderText, secondaryColor(useNativeStyle, this));
    m_field->setPalette(palette);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);

    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    connect(static_cast<GlyphButton *>(m_clear), &QAbstractButton::clicked, this, [this] {
        if (m_field->text().isEmpty())
            return;
        // QLineEdit::clear() does not emit the field's textEdited, which is kept for user edits,
        // so the button and the signal are handled by hand here.
        m_field->clear();
        updateClearButton();
        Q_EMIT textEdited(QString());
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        updateClearButton();
        Q_EMIT textEdited(text);
    });
    updateClearButton();
}

void IncidentSearchBar::setText(const QString &text)
{
    // QLineEdit::setText() moves the caret to the end and drops the undo history, so an equal text
    // must not reach it.
    if (m_field->text() == text)
        return;
    m_field->setText(text);
    updateClearButton();
}

void IncidentSearchBar::updateClearButton()
{
    // m_clear is declared as a plain QWidget because GlyphButton is local to this file; the cast
    // holds as the constructor puts nothing else there.
    auto *clear = static_cast<GlyphButton *>(m_clear);
    const bool shown = !m_field->text().isEmpty();
    // GlyphButton starts with shown = true, so the constructor's call on an empty field gets past
    // this check and turns the glyph off.
    if (clear->shown == shown)
        return;
    clear->shown = shown;
    clear->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    clear->update();
}

void IncidentSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    if (m_native) {
        // This is the bar's own palette; the transparent Base was set on the field alone, which
        // lets this fill show through it.
        QColor material = palette().color(QPalette::Base);
        material.setAlphaF(0.6f);
        p.fillPath(path, material);
    } else {
        p.fillPath(path, color(Token::surfacePrimary));
    }
}

void IncidentSearchBar::mousePressEvent(QMouseEvent *event)
{
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void IncidentSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_autoFocus)
        return;
    QPointer<QLineEdit> field = m_field;
    // The zero timer runs once control is back in the event loop, after the show event has been
    // handled; the QPointer covers a field deleted in between.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace quellix
