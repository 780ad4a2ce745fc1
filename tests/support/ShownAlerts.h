#pragma once

#include "platform/Dialogs.h"
#include "platform/LinuxDialogs.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace quellix::test {

// Lets the platform's real alerts show (LinuxDialogs, a QMessageBox) while it lives, records each
// one as it is on screen, and answers it by clicking a button the way a user would.
class ShownAlerts {
public:
    struct Alert {
        QString title;
        QString message;
        Qt::TextFormat titleFormat = Qt::AutoText;
        Qt::TextFormat messageFormat = Qt::AutoText;
        bool messageOpensLinks = false;
        QStringList buttons; // as they are placed, left to right
        QImage icon;         // the alert's picture
        // Where it is, frame included, its buttons, and the visible frame of its screen (global
        // coordinates), once it is placed.
        QRect frame;
        QList<QRect> buttonFrames;
        QRect available;
    };

    // An answer that presses Escape in place of a button.
    static constexpr int escape = -1;

    ShownAlerts();
    ~ShownAlerts();
    ShownAlerts(const ShownAlerts &) = delete;
    ShownAlerts &operator=(const ShownAlerts &) = delete;

    QList<Alert> shown;
    // The index (in `buttons`) each alert is answered with, in turn, or `escape`; the first
    // button when empty.
    QList<int> answers;

private:
    void lookForAlert();

    platform::Dialogs *m_previous;
    platform::LinuxDialogs m_dialogs;
    QTimer m_poll;
};

} // namespace quellix::test
