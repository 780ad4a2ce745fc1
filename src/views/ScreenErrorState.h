#pragma once

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace quellix {

class IslandErrorState;

// A screen's error: the design system's error state (title, message, "Retry") for texts that
// may change while the screen lives; a change of text puts a fresh error state in place.
class ScreenErrorState final : public QWidget {
    Q_OBJECT

public:
    explicit ScreenErrorState(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &message);
    // Run by "Retry"; its task runs on by itself (the screen follows its outcome).
    std::function<QCoro::Task<>()> retryAction;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QAbstractButton *retryButton() const;

private:
    QString m_title;
    QString m_message;
    IslandErrorState *m_state = nullptr;
};

} // namespace quellix
