/*
 * Builds a clickable row for each screen the display preference reports and rebuilds the whole
 * list when screens or the stored choice change. Signals go through scheduleRebuild(), which
 * defers and merges them, while the constructor calls rebuild() directly so that the rows exist at
 * once. A click stores the choice, and the settings signal for that key leads to the rebuild that
 * moves the badge.
 */
#include "settings/DisplaySelectionView.h"

#include "base/DisplayPreference.h"
#include "base/Settings.h"
#include "design/IslandBody.h"
#include "design/MenuRow.h"
#include "island/IslandViewModel.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace quellix {

DisplaySelectionView::DisplaySelectionView(IslandViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("displaySelection"));
    auto *column = new QWidget;
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(8, 0, 8, 10);
    m_list->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IslandBodyView(new IslandContentFrame(column, 600)));

    connect(qApp, &QGuiApplication::screenAdded, this, &DisplaySelectionView::scheduleRebuild);
    connect(qApp, &QGuiApplication::screenRemoved, this, &DisplaySelectionView::scheduleRebuild);
    connect(&Settings::notifier(), &SettingsNotifier::valueChanged, this, [this](const QString &key) {
        if (key == DisplayPreference::preferredDisplayIDKey)
            scheduleRebuild();
    });
    rebuild();
}

void DisplaySelectionView::scheduleRebuild()
{
    // A row's own click changes the preference: its list is replaced on a later turn.
    if (m_rebuildQueued)
        return;
    // Several signals in one turn, such as two screens removed together, queue a single rebuild.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the rebuild, so a change arriving during it can queue another.
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void DisplaySelectionView::rebuild()
{
    for (MenuRow *row : std::as_const(m_rows)) {
        m_list->removeWidget(row);
        // deleteLater() leaves the row alive until the event loop runs again; hiding it keeps it
        // from showing beside its replacement.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const std::optional<QString> preferred = DisplayPreference::preferredDisplayID();
    for (const DisplayPreference::AvailableScreen &entry : DisplayPreference::availableScreens()) {
        // The row's closure can outlive the view model, so it holds a guarded pointer and tests it
        // again after onMoveToScreen has run.
        const QPointer<IslandViewModel> model = m_viewModel;
        const DisplayPreference::AvailableScreen chosen = entry;
        // Two absent identifiers count as equal: a screen without one is the default while
        // nothing is stored.
        const std::optional<QString> badge =
            entry.uuid == preferred ? std::optional<QString>(QStringLiteral("Default")) : std::nullopt;
        auto *row = new MenuRow(QStringLiteral("display"), entry.name, [model, chosen] {
            DisplayPreference::setPreferredDisplayID(chosen.uuid);
            if (model && model->onMoveToScreen)
                model->onMoveToScreen(chosen.screen);
            if (model)
                model->navigateToMenu();
        }, false, true, badge, false);
        m_list->addWidget(row);
        m_rows.append(row);
    }
}

} // namespace quellix
