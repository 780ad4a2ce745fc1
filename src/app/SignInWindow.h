#pragma once

#include "app/AuthWindow.h"

#include <QPointer>
#include <QWidget>

namespace quellix {

// The sign-in window of an expired session and of the "authenticate" link: a plain window
// holding the sign-in panel.
class SignInWindow final : public AuthWindow {
public:
    SignInWindow();
    ~SignInWindow() override;

    void show(const AuthWindowConfig &config, AuthWindowContent content) override;
    void raise() override;
    void close() override;
    bool isOpen() const override;

private:
    class Frame;
    QPointer<QWidget> m_window;
};

} // namespace quellix
