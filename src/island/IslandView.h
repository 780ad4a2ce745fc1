#pragma once

#include "design/HeaderConfig.h"
#include "island/IslandBodyStyle.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace quellix {

class IslandHeaderBar;
class IslandViewModel;

// The island's root view: the black body in the notch shape hanging from the window's top
// edge, holding the header bar and, while opened, the page. It reads the model and acts only
// through it; it reports its measured size and the body's size only when they change, and
// repaints only when what it draws changed.
class IslandView final : public QWidget {
    Q_OBJECT

public:
    explicit IslandView(std::shared_ptr<IslandViewModel> model, QWidget *parent = nullptr);
    ~IslandView() override;

    IslandHeaderBar *headerBar() const { return m_header; }
    // The page widget shown now; null while closed.
    QWidget *page() const { return m_page; }
    const IslandBodyStyle &bodyStyle() const { return m_style; }
    QRectF bodyRect() const { return m_bodyRect; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildPage();
    void relayout();

    std::shared_ptr<IslandViewModel> m_model;
    IslandHeaderBar *m_header = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_page;
    std::optional<int> m_pageKind;
    IslandBodyStyle m_style;
    std::optional<HeaderConfig> m_config;
    QRectF m_bodyRect;
    QSizeF m_reportedSize;
    bool m_isHovering = false;
};

} // namespace quellix
