#pragma once

#include "design/Look.h"
#include "model/PluginNotice.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace quellix {

class MenuToggleRow;
class NoticeBannerView;
class StyledLabel;

// "Problems with MCP?": the current plugin notice (if any), the MCP proxy switch and a short
// explanation with a link to the documentation on MCP conflicts. The switch shows what the tool
// holds: the setting is read each time the page is shown, a read that answers after the user
// already moved the switch does not overwrite the user's choice, and a write the tool refuses
// puts the switch back. Both surfaces show it: its texts take the colours of the surface's look
// (the island's tokens, or the menu-bar panel's own palette).
class MCPHelpView : public LookAware<QWidget> {
    Q_OBJECT
public:
    struct Options {
        // The tool's setting (MCPProxyPreference when empty).
        std::function<QCoro::Task<bool>()> readProxy;
        std::function<QCoro::Task<bool>(bool)> writeProxy;
    };

    MCPHelpView(std::optional<PluginNotice> notice, std::function<void()> onNoticeTap,
                std::function<void(const PluginNotice &)> onNoticeDismiss, Options options = {},
                QWidget *parent = nullptr);
    ~MCPHelpView() override;

    // The loaded or chosen value; none until the first read answers (the switch then shows on).
    std::optional<bool> mcpProxyEnabled() const { return m_enabled; }
    MenuToggleRow *proxyRow() const { return m_row; }
    NoticeBannerView *banner() const { return m_banner; }
    QAbstractButton *learnMoreButton() const { return m_learnMore; }
    StyledLabel *explanation() const { return m_explanation; }
    // The link's colour as drawn now.
    QColor learnMoreColor() const;

protected:
    void showEvent(QShowEvent *) override;
    void lookChanged() override;

private:
    void setProxy(bool enabled);
    static QCoro::Task<> load(QPointer<MCPHelpView> self, std::function<QCoro::Task<bool>()> read);
    static QCoro::Task<> store(QPointer<MCPHelpView> self, std::function<QCoro::Task<bool>(bool)> write, bool enabled,
                               quint64 sequence);
    void refreshSwitch();
    void applyLook();

    std::optional<PluginNotice> m_notice;
    Options m_options;
    std::optional<bool> m_enabled;
    quint64 m_writeSequence = 0;
    NoticeBannerView *m_banner = nullptr;
    MenuToggleRow *m_row = nullptr;
    QAbstractButton *m_learnMore = nullptr;
    StyledLabel *m_explanation = nullptr;
};

} // namespace quellix
