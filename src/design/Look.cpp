/*
 * Stores a look as a property on a surface's root and finds it by walking up the parents, where
 * the nearest mark wins. Setting a look also sends an event through the subtree, so that widgets
 * holding a resolved look can drop it.
 */
#include "design/Look.h"

#include <QCoreApplication>
#include <QVariant>

namespace quellix {

namespace {
constexpr const char *kLookProperty = "quellixLook";
}

QEvent::Type Looks::changedEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void Looks::setSurfaceLook(QWidget *root, Look look)
{
    root->setProperty(kLookProperty, static_cast<int>(look));
    // The property has to be written first, because sendEvent() delivers at once and receivers
    // resolve during it.
    refresh(root);
}

void Looks::refresh(QWidget *subtree)
{
    QEvent changed(changedEventType());
    QCoreApplication::sendEvent(subtree, &changed);
    for (QWidget *child : subtree->findChildren<QWidget *>())
        QCoreApplication::sendEvent(child, &changed);
}

Look Looks::resolve(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kLookProperty);
        if (v.isValid())
            return static_cast<Look>(v.toInt());
    }
    return Look::custom;
}

} // namespace quellix
