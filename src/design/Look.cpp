#include "design/Look.h"

#include <QVariant>

namespace quellix {

namespace {
constexpr const char *kLookProperty = "quellixLook";
}

void Looks::setSurfaceLook(QWidget *root, Look look)
{
    root->setProperty(kLookProperty, static_cast<int>(look));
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
