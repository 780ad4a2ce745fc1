#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace quellix {

class AuthManager;

// The sign-in content shared by the sign-in window and the first-run window: a heading, a
// subheading, the button that starts the browser flow and the last error. While a flow waits
// for the browser, the button reopens the sign-in page. Calls `onSignedIn` once when the
// manager reports the user signed in.
class SignInPanel : public QWidget {
    Q_OBJECT
public:
    SignInPanel(QPointer<AuthManager> manager, const QString &title, const QString &subtitle, const QString &buttonTitle,
                std::function<void()> startFlow, QWidget *parent = nullptr);

    std::function<void()> onSignedIn;

private:
    void refresh();

    QPointer<AuthManager> m_manager;
    QString m_buttonTitle;
    std::function<void()> m_startFlow;
    QLabel *m_error = nullptr;
    QPushButton *m_button = nullptr;
    bool m_reported = false;
};

} // namespace quellix
