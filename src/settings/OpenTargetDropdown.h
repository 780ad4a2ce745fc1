#pragma once

#include "base/TerminalPreference.h"
#include "design/Dropdown.h"

#include <functional>

namespace quellix {

// The island's "New window" / "New tab" list for the workspace panel: 160 points wide, one
// section ("open-target") with the two targets, the stored one selected. Choosing stores it
// under "TerminalOpenTarget", then runs `onSelect`. It follows the stored target.
class OpenTargetDropdown : public DropdownMenu {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 160;

    explicit OpenTargetDropdown(std::function<void()> onSelect, QWidget *parent = nullptr);

    // The list's one section with `selected` marked; choosing an item calls `choose`.
    static QList<DropdownSection> sectionsFor(TerminalPreference::OpenTarget selected,
                                              const std::function<void(TerminalPreference::OpenTarget)> &choose);

private:
    void refresh();

    std::function<void()> m_onSelect;
};

} // namespace quellix
