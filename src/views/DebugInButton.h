#pragma once

#include "base/DebugInIntegration.h"
#include "model/Incident.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVariantAnimation;

namespace quellix {

class DebugInButtonModel;
class IncidentDetailView;
class IntegrationState;

// The "Debug in" split button under an incident's detail, in the island (custom) look or the
// menu-bar (native) look: the primary half starts the primary agent (the last used, else the
// first installed), the chevron offers the other agents, copying the prompt and the workspace
// settings (a system menu in the native look; in the island the chevron toggles the model's
// agents dropdown, which the island draws under this group). With no agent installed it is
// the install nudge, which opens the integrations window. While the model shows feedback the
// group gives way to the feedback row. All logic is the model's; clicks reach it on the next
// turn of the event loop. Main thread only.
class DebugInButton final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onCollapse;     // closes the surface
        std::function<void()> onReopen;       // opens it again on this incident
        std::function<void()> onSetWorkspace; // shows the workspace settings
    };

    DebugInButton(Incident incident, IntegrationState *integrationState, std::shared_ptr<DebugInButtonModel> model,
                  Actions actions, bool useNativeStyle, QWidget *parent = nullptr);
    ~DebugInButton() override;

    // Puts a button into the detail's "Debug in" slot once the detail shows its incident, and
    // keeps it on the incident shown. Nothing without an integration state.
    static void attachTo(IncidentDetailView *detail, IntegrationState *integrationState,
                         std::shared_ptr<DebugInButtonModel> model, Actions actions, bool useNativeStyle);

    const Incident &incident() const { return m_incident; }
    // A new incident for the same button; the model follows when its id changed.
    void setIncident(const Incident &incident);

    // Parts, for the island's dropdown placement and for tests.
    bool isNudge() const { return m_nudge; }
    QList<DebugInIntegration> agents() const { return m_agents; }
    QWidget *group() const { return m_group; }
    QAbstractButton *primaryButton() const { return m_primary; }
    QAbstractButton *chevronButton() const { return m_chevron; }
    QMenu *chevronMenu() const { return m_menu; }
    QWidget *feedbackRow() const { return m_feedback; }
    QLabel *feedbackLabel() const { return m_feedbackLabel; }
    QWidget *feedbackCheck() const { return m_feedbackCheck; }
    // The group's frame in the coordinates of `space` (an ancestor).
    QRect groupFrameIn(const QWidget *space) const;

signals:
    // The group was built again or moved (the island re-places its dropdown).
    void groupGeometryChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildGroup();
    void buildMenu(const QList<DebugInIntegration> &rest);
    void updateFeedback();
    void fadeIn(QWidget *row);
    void post(std::function<void(DebugInButtonModel &)> work);

    Incident m_incident;
    QPointer<IntegrationState> m_integrationState;
    std::shared_ptr<DebugInButtonModel> m_model;
    Actions m_actions;
    bool m_native;
    bool m_shownOnce = false;
    bool m_rebuildQueued = false;
    bool m_nudge = false;
    QList<DebugInIntegration> m_agents;
    QHBoxLayout *m_groupRow = nullptr;
    QWidget *m_groupLine = nullptr;
    QWidget *m_group = nullptr;
    QAbstractButton *m_primary = nullptr;
    QAbstractButton *m_chevron = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_feedback = nullptr;
    QLabel *m_feedbackLabel = nullptr;
    QWidget *m_feedbackCheck = nullptr;
    QVariantAnimation *m_fade = nullptr;
};

} // namespace quellix
