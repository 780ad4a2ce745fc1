#pragma once

#include "core/IncidentRepository.h"
#include "model/Incident.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace quellix {

class IncidentContentView;
class IncidentDetailViewModel;
class IncidentState;
class IntegrationStateSource;
class ScreenErrorState;
class StyledLabel;

// One incident's screen: a spinner with "Loading incident details..." while the first copy
// loads, the error with "Retry" when there is nothing to show, else the incident (native look:
// title, subtitle with the lead, description, the "Debug in" slot; custom look: the incident
// block and the slot). A held incident always wins over a failed or empty refresh. Each time it
// is shown it re-detects the coding agents and reloads; the view model outlives the screen
// until a started load has finished.
class IncidentDetailView final : public QWidget {
    Q_OBJECT

public:
    enum class Screen { loading, error, content, nothing };

    IncidentDetailView(QString incidentId, std::optional<Incident> initialIncident,
                       std::shared_ptr<IncidentRepository> repository, std::shared_ptr<IncidentState> incidentState,
                       std::shared_ptr<IntegrationStateSource> integrationState, bool useNativeStyle,
                       QWidget *parent = nullptr);
    ~IncidentDetailView() override;

    const std::shared_ptr<IncidentDetailViewModel> &viewModel() const { return m_viewModel; }
    Screen screen() const { return m_screen; }

    // The host's expanded flag of the description (custom look).
    void setDescriptionExpanded(bool expanded);

    // Where the host places its "Debug in" control; follows `shownIncidentChanged`.
    QWidget *debugInSlot() const { return m_debugInSlot; }

    // Parts, for tests and hosts.
    QLabel *loadingLabel() const { return m_loadingLabel; }
    ScreenErrorState *errorView() const { return m_error; }
    IncidentContentView *islandContent() const { return m_islandContent; }
    StyledLabel *nativeTitle() const { return m_nativeTitle; }
    QLabel *nativeSubtitle() const { return m_nativeSubtitle; }
    StyledLabel *nativeDescription() const { return m_nativeDescription; }

    static inline const QString loadingText = QStringLiteral("Loading incident details...");
    static inline const QString errorTitle = QStringLiteral("We couldn't load the incident details");
    static inline const QString fallbackErrorMessage = QStringLiteral("Check your connection and try again");
    static inline const QString noDescriptionText = QStringLiteral("No description provided");
    static inline const QString noLeadText = QStringLiteral("No incident lead");

    // Which screen the view model's published values select.
    static Screen chooseScreen(bool isLoading, bool hasError, bool hasIncident);

Q_SIGNALS:
    void descriptionExpandedChanged(bool expanded);
    void shownIncidentChanged(const quellix::Incident &incident);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showIncident(const Incident &incident);

    std::shared_ptr<IncidentDetailViewModel> m_viewModel;
    std::shared_ptr<IntegrationStateSource> m_integrationState;
    bool m_native;
    Screen m_screen = Screen::nothing;
    QStackedWidget *m_stack;
    QWidget *m_loading;
    QLabel *m_loadingLabel;
    ScreenErrorState *m_error;
    QWidget *m_content;
    QWidget *m_nothing;
    IncidentContentView *m_islandContent = nullptr;
    StyledLabel *m_nativeTitle = nullptr;
    QLabel *m_nativeSubtitle = nullptr;
    StyledLabel *m_nativeDescription = nullptr;
    QWidget *m_debugInSlot;
};

} // namespace quellix
