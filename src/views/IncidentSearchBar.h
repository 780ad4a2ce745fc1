#pragma once

#include <QLineEdit>
#include <QWidget>

namespace quellix {

// The list's search field: a magnifier, a plain field with the placeholder "Search", and a
// clear button that is invisible and takes no clicks while the text is empty. A click anywhere
// on the bar focuses the field; with `autoFocus` it takes the focus right after it is shown.
// The field is built once: updates from the store set its text only when it differs, so the
// caret and focus of a user who is typing stay where they are.
class IncidentSearchBar final : public QWidget {
    Q_OBJECT

public:
    IncidentSearchBar(bool useNativeStyle, bool autoFocus, QWidget *parent = nullptr);

    QString text() const { return m_field->text(); }
    // From the bound value; does nothing when it already shows that text.
    void setText(const QString &text);
    QLineEdit *field() const { return m_field; }
    QWidget *clearButton() const { return m_clear; }

Q_SIGNALS:
    // The user changed the text (typing or the clear button).
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateClearButton();

    bool m_native;
    bool m_autoFocus;
    QLineEdit *m_field;
    QWidget *m_clear;
};

} // namespace quellix
