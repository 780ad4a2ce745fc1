/*
 * Reports the height its content needs at a given width, so a layout can size the area to the
 * content and ask again after the content's own layout changes.
 */
#include "views/ContentScrollArea.h"

#include <QEvent>

namespace quellix {

ContentScrollArea::ContentScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ContentScrollArea::heightForWidth(int width) const
{
    const QWidget *content = widget();
    if (!content)
        return 0;
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

QSize ContentScrollArea::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return {0, 0};
    // At zero width the content's preferred width stands in, so the height is not measured for no
    // width.
    const int width = this->width() > 0 ? this->width() : content->sizeHint().width();
    return {content->sizeHint().width(), heightForWidth(width)};
}

// QScrollArea installs itself as a filter on the widget it is given, so nothing here has to.
bool ContentScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed (a text that wraps or expands): the page measures again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace quellix
