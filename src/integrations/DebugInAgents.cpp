/*
 * Turns an incident's reference and name into what starts each agent: a shell command for Claude
 * Code and Codex, a deep link for Claude Desktop and Cursor. Outside text first loses its control
 * characters, then is put into a prompt, and the finished prompt is quoted for the shell or
 * percent-encoded for a link. DebugInSkill decides whether a prompt addresses the channel's plugin
 * or the standalone skill. The rest supplies per-agent properties and the order in which installed
 * agents are offered.
 */
#include "integrations/DebugInAgents.h"

#include "base/AgentPreference.h"
#include "base/AnalyticsEvents.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/IntegrationState.h"
#include "integrations/ShellEscape.h"

#include <algorithm>

namespace quellix {

namespace {

// Cursor's own host for its deep links.
constexpr auto kCursorDeepLinkHost = "anysphere.cursor-deeplink";
const QString kPromptTail = QStringLiteral(" now. What has the investigation found? Help me debug it.");

// Every character but the unreserved ones percent-encoded, so that "&", "=", "+", "#" and
// "%" inside a value stay inside it whatever decoder reads the link.
QString queryValue(const QString &value)
{
    // For example "a&b=c" becomes "a%26b%3Dc". The encoded result is pure ASCII, so fromLatin1
    // loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A link with an already encoded query; none when it does not form a valid URL.
std::optional<QUrl> link(const QString &scheme, const QString &host, const QString &path, const QString &query)
{
    QUrl url;
    url.setScheme(scheme);
    // StrictMode makes QUrl refuse a malformed part instead of repairing it, so callers must pass
    // a query whose values have already been through queryValue.
    url.setHost(host, QUrl::StrictMode);
    url.setPath(path, QUrl::StrictMode);
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString outsideReference(const QString &reference)
{
    return ShellEscape::withoutControlCharacters(reference);
}

} // namespace

InstalledAgents InstalledAgents::from(const IntegrationState &state)
{
    // Filled by position: the order must match the fields of InstalledAgents. All four are bool,
    // so a swap would still compile.
    return {state.isClaudeCodeInstalled(), state.isClaudeDesktopInstalled(), state.isCodexInstalled(),
            state.isCursorInstalled()};
}

DebugInSkill DebugInSkill::current()
{
    if (IntegrationConfig::enabled())
        return plugin(IntegrationConfig::pluginName(IntegrationConfig::channel()));
    return standalone();
}

bool DebugInIntegrations::usesTerminal(DebugInIntegration integration)
{
    // These are the two agents for which command() returns a value and copyEvent() an event; keep
    // the three in step.
    return integration == DebugInIntegration::claudeCode || integration == DebugInIntegration::codex;
}

QString DebugInIntegrations::icon(DebugInIntegration integration)
{
    // Without a default case, compilers that check switches can point out an enumerator added
    // later. The empty string below covers values outside the enumeration.
    switch (integration) {
    case DebugInIntegration::claudeCode:
    case DebugInIntegration::claudeDesktop: return QStringLiteral("claude-code");
    case DebugInIntegration::codex: return QStringLiteral("codex");
    case DebugInIntegration::cursor: return QStringLiteral("cursor");
    }
    return QString();
}

bool DebugInIntegrations::usesTemplateRendering(DebugInIntegration integration)
{
    return integration == DebugInIntegration::codex || integration == DebugInIntegration::cursor;
}

QString DebugInIntegrations::codingAgentSlug(DebugInIntegration integration)
{
    switch (integration) {
    case DebugInIntegration::claudeCode: return QStringLiteral("claude_code");
    case DebugInIntegration::claudeDesktop: return QStringLiteral("claude_desktop");
    case DebugInIntegration::codex: return QStringLiteral("codex");
    case DebugInIntegration::cursor: return QStringLiteral("cursor");
    }
    return QString();
}

std::unique_ptr<SegmentEvent> DebugInIntegrations::copyEvent(DebugInIntegration integration, const QString &incidentID)
{
    switch (integration) {
    case DebugInIntegration::claudeCode: return std::make_unique<ClaudeCodeCommandCopied>(incidentID);
    case DebugInIntegration::codex: return std::make_unique<CodexCommandCopied>(incidentID);
    // Agents opened by link have no command to copy, so callers must expect a null pointer.
    case DebugInIntegration::claudeDesktop:
    case DebugInIntegration::cursor: return nullptr;
    }
    return nullptr;
}

QList<DebugInIntegration> DebugInIntegrations::installed(const InstalledAgents &agents)
{
    // Collected in raw-value order (the declaration order).
    QList<DebugInIntegration> result;
    if (agents.claudeCode)
        result.append(DebugInIntegration::claudeCode);
    if (agents.claudeDesktop)
        result.append(DebugInIntegration::claudeDesktop);
    if (agents.codex)
        result.append(DebugInIntegration::codex);
    if (agents.cursor)
        result.append(DebugInIntegration::cursor);
    if (const auto last = AgentPreference::lastUsed()) {
        const auto it = std::find(result.begin(), result.end(), *last);
        // Rotating, unlike swapping, keeps the others in order: claudeCode, codex, cursor with
        // cursor last used becomes cursor, claudeCode, codex. A last used agent that is not
        // installed, or an empty list, changes nothing.
        if (it != result.end())
            std::rotate(result.begin(), it, it + 1);
    }
    return result;
}

QString DebugInIntegrations::printableName(const QString &name)
{
    // Replacing comes before trimming, so a line break at either end becomes a space and is then
    // cut off. A name of blanks alone ends with begin equal to end and yields an empty string,
    // which the callers treat as no name.
    const QString spaced = ShellEscape::withoutControlCharacters(name);
    qsizetype begin = 0;
    qsizetype end = spaced.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(spaced.at(begin)))
        ++begin;
    while (end > begin && blank(spaced.at(end - 1)))
        --end;
    return spaced.mid(begin, end - begin);
}

std::optional<AgentCommand> DebugInIntegrations::command(DebugInIntegration integration, const QString &reference,
                                                         const QString &name, const DebugInSkill &skill)
{
    const QString r = outsideReference(reference);
    switch (integration) {
    case DebugInIntegration::claudeCode: {
        const QString text = skill.isPlugin()
                                 ? QLatin1Char('/') + skill.pluginName() + QStringLiteral(":incidents I'm on ") + r + kPromptTail
                                 : QStringLiteral("/quellix ") + r;
        const QString n = printableName(name);
        // The name appears only in this label, as in "INC-7: Database down", and not in the
        // prompt.
        const QString label = n.isEmpty() ? r : r + QStringLiteral(": ") + n;
        return AgentCommand{QStringLiteral("unset CLAUDECODE && claude -n ") + ShellEscape::singleQuote(label)
                                + QLatin1Char(' ') + ShellEscape::singleQuote(text),
                            text};
    }
    case DebugInIntegration::codex: {
        const QString text = skill.isPlugin()
                                 ? QLatin1Char('$') + skill.pluginName() + QStringLiteral(":incidents I'm on ") + r + kPromptTail
                                 : QStringLiteral("$quellix ") + r;
        // The prompt starts with a dollar sign, which the shell would expand as a variable if it
        // were not single-quoted.
        return AgentCommand{QStringLiteral("codex ") + ShellEscape::singleQuote(text), text};
    }
    case DebugInIntegration::claudeDesktop:
    case DebugInIntegration::cursor: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QUrl> DebugInIntegrations::claudeDesktopDeepLink(DebugInIntegration integration, const QString &reference,
                                                               const QString &name, const DebugInSkill &skill,
                                                               const std::optional<QString> &folder)
{
    if (integration != DebugInIntegration::claudeDesktop)
        return std::nullopt;
    const QString r = outsideReference(reference);
    const QString n = printableName(name);
    // Here the name does become part of the prompt, in brackets: "INC-7 (Database down)".
    const QString label = n.isEmpty() ? r : r + QStringLiteral(" (") + n + QLatin1Char(')');
    const QString text = skill.isPlugin()
                             ? QLatin1Char('/') + skill.pluginName() + QStringLiteral(":incidents I'm on ") + label + kPromptTail
                             : QStringLiteral("/quellix ") + label;
    // The separators are written raw and only the values are encoded, because link() takes the
    // query as finished. Encoding the whole string would destroy its structure.
    QString query = QStringLiteral("q=") + queryValue(text);
    // Only an absent folder drops the parameter; an empty one still adds "&folder=".
    if (folder)
        query += QStringLiteral("&folder=") + queryValue(*folder);
    return link(QStringLiteral("claude"), QStringLiteral("code"), QStringLiteral("/new"), query);
}

std::optional<QUrl> DebugInIntegrations::cursorDeepLink(const QString &reference)
{
    // A plain sentence rather than a slash command, so this link depends on neither the skill nor
    // the channel.
    const QString text =
        QStringLiteral("Investigate incident ") + outsideReference(reference) + QStringLiteral(" using the Quellix MCP");
    return link(QStringLiteral("cursor"), QString::fromLatin1(kCursorDeepLinkHost), QStringLiteral("/prompt"),
                QStringLiteral("text=") + queryValue(text));
}

} // namespace quellix
