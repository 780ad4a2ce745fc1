#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quellix {

class IslandViewModel;
class MenuRow;

// "Switch display": one row per connected screen, in the system's order, the stored preferred
// display marked "Default". Choosing a screen stores it as the preferred display (a screen with
// no identifier removes the preference), moves the island there and returns to the settings
// menu. The list follows screens coming and going and the stored preference.
class DisplaySelectionView : public QWidget {
    Q_OBJECT
public:
    explicit DisplaySelectionView(IslandViewModel *viewModel, QWidget *parent = nullptr);

    QList<MenuRow *> rows() const { return m_rows; }

private:
    void scheduleRebuild();
    void rebuild();

    QPointer<IslandViewModel> m_viewModel;
    QVBoxLayout *m_list;
    QList<MenuRow *> m_rows;
    bool m_rebuildQueued = false;
};

} // namespace quellix
