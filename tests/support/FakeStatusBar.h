#pragma once

#include "platform/StatusItem.h"

#include <QPointer>

namespace quellix::test {

// A tray item that records what it was given; tests set its geometry and click it.
class FakeStatusItem final : public platform::StatusItem {
    Q_OBJECT
public:
    void setImage(const QIcon &image) override { m_image = image; ++imageSets; }
    QIcon image() const override { return m_image; }
    void setTitle(const QString &title) override { m_title = title; }
    QString title() const override { return m_title; }
    void setLength(Length length) override { m_length = length; }
    Length length() const override { return m_length; }
    QString toolTip() const override { return m_title.trimmed(); }
    std::optional<QRect> geometry() const override { return itemGeometry; }
    std::optional<QPoint> lastClickPosition() const override { return clickPosition; }

    // A click on the item, with the pointer at `position` when given.
    void click(std::optional<QPoint> position = std::nullopt)
    {
        clickPosition = position;
        emit clicked();
    }

    std::optional<QRect> itemGeometry;
    std::optional<QPoint> clickPosition;
    int imageSets = 0;

private:
    QIcon m_image;
    QString m_title;
    Length m_length = Length::square;
};

// Installs itself as the tray for its lifetime; `available` says whether a tray host runs.
class FakeStatusBar final : public platform::StatusBar {
public:
    FakeStatusBar() { platform::StatusBar::setInstance(this); }
    ~FakeStatusBar() override { platform::StatusBar::setInstance(nullptr); }

    bool isAvailable() const override { return available; }
    std::unique_ptr<platform::StatusItem> makeStatusItem() override
    {
        auto item = std::make_unique<FakeStatusItem>();
        item->itemGeometry = nextGeometry;
        last = item.get();
        ++made;
        return item;
    }

    bool available = true;
    std::optional<QRect> nextGeometry;
    QPointer<FakeStatusItem> last;   // the newest item, null once it is destroyed
    int made = 0;
};

} // namespace quellix::test
