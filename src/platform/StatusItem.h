#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

namespace quellix::platform {

// The app's item in the desktop's tray. Trays draw an icon only: the title and length are kept
// on the item so that what it would show stays observable, and the title is offered as the
// item's plain-text tooltip. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT

public:
    enum class Length { square, variable };

    ~StatusItem() override = default;

    virtual void setImage(const QIcon &image) = 0;
    virtual QIcon image() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;
    virtual void setLength(Length length) = 0;
    virtual Length length() const = 0;
    // Plain text; never interpreted as markup.
    virtual QString toolTip() const = 0;

    // The item's rectangle on screen, when the tray reports one.
    virtual std::optional<QRect> geometry() const = 0;
    // Where the pointer was at the item's last click.
    virtual std::optional<QPoint> lastClickPosition() const = 0;

signals:
    // A primary click (or keyboard activation) on the item.
    void clicked();
};

// The desktop's tray. Main thread only.
class StatusBar {
public:
    virtual ~StatusBar() = default;

    // Whether a tray host is running to show items.
    virtual bool isAvailable() const = 0;
    // A new item, shown until it is destroyed.
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;

    // The process-wide implementation: the one set with setInstance(), else the Linux one.
    static StatusBar &instance();
    static void setInstance(StatusBar *replacement);
};

} // namespace quellix::platform
