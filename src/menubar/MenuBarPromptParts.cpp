#include "menubar/MenuBarPromptParts.h"

#include "menubar/MenuBarSpacedLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quellix::MenuBarPromptParts {

QLabel *label(const QString &text, qreal size, QFont::Weight weight, ViewStyle::NativeRole role, bool wrap,
              QWidget *parent)
{
    // A wrapping text takes its height from its width and breaks a word longer than the
    // column, so it never widens the panel.
    QLabel *out = wrap ? new MenuBarSpacedLabel(text, 0, parent) : new QLabel(parent);
    // Service text is never interpreted as markup.
    out->setTextFormat(Qt::PlainText);
    out->setText(text);
    out->setFont(ViewStyle::systemFont(size, weight));
    out->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::nativeColor(role, parent));
    out->setPalette(palette);
    return out;
}

QLabel *bodyLabel(const QString &text, QWidget *parent)
{
    auto *out = new MenuBarSpacedLabel(text, kBodyLineSpacing, parent);
    out->setFont(ViewStyle::systemFont(13, QFont::Normal));
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::nativeColor(ViewStyle::NativeRole::secondaryLabel, parent));
    out->setPalette(palette);
    return out;
}

QHBoxLayout *actionRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(8);
    row->addStretch(1);
    return row;
}

} // namespace quellix::MenuBarPromptParts
