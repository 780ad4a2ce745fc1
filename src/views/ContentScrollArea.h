#pragma once

#include <QScrollArea>

namespace quellix {

// A vertical scroll area without indicators that is as tall as its content at its width, so
// the page around it sizes itself to the content and it scrolls only when given less. QScrollArea
// keeps the first size its content asked for and never follows a content that grows or wraps
// differently at its real width.
class ContentScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit ContentScrollArea(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quellix
