#include "integrations-ui/ManualMCPSetupView.h"

#include "base/Constants.h"
#include "design/NoticeBannerView.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "integrations-ui/CopyableBlock.h"
#include "integrations-ui/MCPOnboardingPoll.h"
#include "integrations-ui/SetupStepRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quellix {

namespace {

constexpr int kStepsWidth = 480;
constexpr int kLeastSpaceAbove = 24;

// A JSON string literal (quotes included) holding `text`.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The steps' column: as tall as its content at the column's width.
class StepsColumn final : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }
};

// Shows the steps as they are when they fit, and scrolls them when they do not.
class StepsScrollArea final : public QScrollArea {
public:
    explicit StepsScrollArea(QWidget *column)
    {
        setWidget(column);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
        setFixedWidth(kStepsWidth + verticalScrollBar()->sizeHint().width());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        column->installEventFilter(this);
    }
    QSize sizeHint() const override { return {width(), widget()->heightForWidth(kStepsWidth)}; }
    QSize minimumSizeHint() const override { return {width(), 60}; }

protected:
    // The steps' height changes as their texts are laid out: the page makes room again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

QString ManualMCPSetupView::configJSON(const QString &toolPath)
{
    return QStringLiteral("{\n"
                          "  \"mcpServers\": {\n"
                          "    \"quellix\": {\n"
                          "      \"command\": ") +
           jsonString(toolPath) +
           QStringLiteral(",\n"
                          "      \"args\": [\"mcp\"]\n"
                          "    }\n"
                          "  }\n"
                          "}");
}

QString ManualMCPSetupView::configJSON()
{
    return configJSON(Constants::CLI::installPath());
}

QUrl ManualMCPSetupView::pluginInstallURL()
{
    return QUrl(QStringLiteral("https://docs.quellix.com/ai/remote-mcp#install-the-plugin"));
}

QString ManualMCPSetupView::skillsInstructions()
{
    return QStringLiteral("Follow the [plugin install steps](") + pluginInstallURL().toString() +
           QStringLiteral(") for your agent. If the plugin adds our remote MCP server, [remove it](") +
           NoticeContent::learnMoreURL().toString() + QStringLiteral(") and keep this one.");
}

ManualMCPSetupView::ManualMCPSetupView(std::function<void()> onBack, std::function<void()> onComplete,
                                       QWidget *parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_onBack(std::move(onBack)), m_onComplete(std::move(onComplete)),
      m_poll(new MCPOnboardingPoll(timers, this))
{
    setObjectName(QStringLiteral("manualMCPSetup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // When the page is short the steps give way (they scroll), not the room above the header.
    layout->addSpacing(kLeastSpaceAbove);
    layout->addStretch(1);
    layout->addWidget(new OnboardingHeaderIcon(OnboardingHeaderIcon::image(QStringLiteral("integration"))), 0,
                      Qt::AlignHCenter);
    auto *title = new StyledLabel(QStringLiteral("Set up your agent"), onboardingTitle(ColorScheme::light),
                                  StyledLabel::Format::plain, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    auto *column = new StepsColumn;
    auto *steps = new QVBoxLayout(column);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(0);
    m_configBlock = new CopyableCodeBlock(configJSON(), nullptr, timers);
    steps->addWidget(
        new SetupStepRow(1, QStringLiteral("Add this to your agent's MCP config (e.g. opencode.json)"), true, m_configBlock));
    m_skills = new StyledLabel(skillsInstructions(),
                               interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light, 3),
                               StyledLabel::Format::markdown, Qt::AlignLeft);
    m_skills->setLinkColor(Tokens::color(ColorToken::contentLink, ColorScheme::light));
    steps->addWidget(new SetupStepRow(2, QStringLiteral("Install the Quellix skills"), true, m_skills));
    m_commandBlock = new CopyableCommandBlock(setupCommand(), nullptr, timers);
    auto *commandRow = new QWidget;
    auto *commandLayout = new QHBoxLayout(commandRow);
    commandLayout->setContentsMargins(0, 0, 0, 0);
    commandLayout->addWidget(m_commandBlock);
    commandLayout->addStretch();
    steps->addWidget(new SetupStepRow(3, QStringLiteral("Paste the following into your agent"), false, commandRow));
    m_scroll = new StepsScrollArea(column);
    layout->addWidget(m_scroll, 0, Qt::AlignHCenter);

    if (m_onComplete) {
        m_done = new OnboardingButton(QStringLiteral("Done"), nullptr, timers);
        m_continue = new OnboardingButton(QStringLiteral("Continue"), nullptr, timers);
        for (OnboardingButton *button : {m_done, m_continue}) {
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_onComplete)
                    m_onComplete();
            });
            button->hide();
            layout->addWidget(button, 0, Qt::AlignHCenter);
        }
    }
    layout->addStretch(1);

    m_poll->onFallback = [this] { refreshFinishing(); };
    m_poll->onDetected = [this] {
        if (m_setupDetected)
            return;
        m_setupDetected = true;
        m_poll->setDetected(true);
        refreshFinishing();
    };
}

ManualMCPSetupView::~ManualMCPSetupView() = default;

bool ManualMCPSetupView::showFallback() const
{
    return m_poll->showFallback();
}

int ManualMCPSetupView::pollCount() const
{
    return m_poll->pollCount();
}

OnboardingButton *ManualMCPSetupView::finishingButton() const
{
    if (m_done && m_done->isVisibleTo(this))
        return m_done;
    if (m_continue && m_continue->isVisibleTo(this))
        return m_continue;
    return nullptr;
}

bool ManualMCPSetupView::stepsScroll() const
{
    return m_scroll->verticalScrollBar()->maximum() > 0;
}

void ManualMCPSetupView::refreshFinishing()
{
    if (!m_onComplete)
        return;
    // The finishing button fades in; "Done" takes the place of "Continue" at once.
    const bool done = m_setupDetected;
    const bool fallback = !m_setupDetected && m_poll->showFallback();
    if (!fallback)
        m_continue->hide();
    if (!done)
        m_done->hide();
    if (done)
        m_done->setPresent(true);
    if (fallback)
        m_continue->setPresent(true);
}

void ManualMCPSetupView::showEvent(QShowEvent *event)
{
    m_poll->start();
    QWidget::showEvent(event);
}

void ManualMCPSetupView::hideEvent(QHideEvent *event)
{
    m_poll->stop();
    QWidget::hideEvent(event);
}

} // namespace quellix
