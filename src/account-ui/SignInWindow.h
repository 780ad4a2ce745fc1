#pragma once

#include "account-ui/AuthWindow.h"
#include "design/WindowFrame.h"

#include <QPointer>

namespace quellix {



// The sign-in window of an expired session and of the "authenticate" link: the sign-in page in
// a light window sized and filled as the config says.
class SignInWindow final : public AuthWindow {
public:
    SignInWindow();
    ~SignInWindow() override;

    void show(const AuthWindowConfig &config, AuthWindowContent content) override;
    void raise() override;
    void close() override;
    bool isOpen() const override;

    WindowFrame *frame() const { return m_window; }

private:
    QPointer<WindowFrame> m_window;
};

} // namespace quellix
