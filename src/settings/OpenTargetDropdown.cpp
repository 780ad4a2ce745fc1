#include "settings/OpenTargetDropdown.h"

#include "base/Settings.h"

#include <QPointer>

namespace quellix {

OpenTargetDropdown::OpenTargetDropdown(std::function<void()> onSelect, QWidget *parent)
    : DropdownMenu({}, kWidth, 276, parent), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("openTargetDropdown"));
    refresh();
    connect(&Settings::notifier(), &SettingsNotifier::valueChanged, this, [this](const QString &key) {
        // On a later turn: the change may come from one of this list's own rows, whose action
        // must not be replaced while it runs.
        if (key == TerminalPreference::openTargetKey)
            QMetaObject::invokeMethod(this, &OpenTargetDropdown::refresh, Qt::QueuedConnection);
    });
}

QList<DropdownSection> OpenTargetDropdown::sectionsFor(TerminalPreference::OpenTarget selected,
                                                       const std::function<void(TerminalPreference::OpenTarget)> &choose)
{
    DropdownSection section{QStringLiteral("open-target"), std::nullopt, {}};
    for (const TerminalPreference::OpenTarget target : TerminalPreference::OpenTarget::allCases()) {
        DropdownMenuItem item;
        item.id = target.rawValue();
        item.title = target.displayName();
        item.isSelected = target == selected;
        item.action = [choose, target] { choose(target); };
        section.items.append(item);
    }
    return {section};
}

void OpenTargetDropdown::refresh()
{
    const QPointer<OpenTargetDropdown> self(this);
    setSections(sectionsFor(TerminalPreference::openTarget(), [self](TerminalPreference::OpenTarget target) {
        // The choice may close the list (and take this closure away): keep what runs after it.
        const std::function<void()> onSelect = self ? self->m_onSelect : std::function<void()>();
        TerminalPreference::setOpenTarget(target);
        if (onSelect)
            onSelect();
    }));
}

} // namespace quellix
