#pragma once

#include "platform/StatusItem.h"

#include <QSystemTrayIcon>

namespace quellix::platform {

// A tray icon (StatusNotifierItem or XEmbed, whichever the session offers, chosen by Qt).
class LinuxStatusItem final : public StatusItem {
    Q_OBJECT

public:
    LinuxStatusItem();
    ~LinuxStatusItem() override;

    void setImage(const QIcon &image) override;
    QIcon image() const override { return m_tray.icon(); }
    void setTitle(const QString &title) override;
    QString title() const override { return m_title; }
    void setLength(Length length) override { m_length = length; }
    Length length() const override { return m_length; }
    QString toolTip() const override { return m_toolTip; }
    std::optional<QRect> geometry() const override;
    std::optional<QPoint> lastClickPosition() const override { return m_lastClick; }

    // The text handed to the tray for a plain-text tooltip: a tray host may treat text that
    // looks like markup as markup, so such text is escaped inside an explicit rich-text frame.
    static QString trayToolTip(const QString &plainText);

private:
    QSystemTrayIcon m_tray;
    QString m_title;
    QString m_toolTip;
    Length m_length = Length::square;
    std::optional<QPoint> m_lastClick;
};

class LinuxStatusBar final : public StatusBar {
public:
    bool isAvailable() const override;
    std::unique_ptr<StatusItem> makeStatusItem() override;
};

} // namespace quellix::platform
