/*
 * Edits Claude Code's settings.json: each edit reads the file afresh into an AgentJson, changes
 * only the member it cares about and writes the whole document back atomically. The permission
 * methods work on permissions.allow directly, while blocking and unblocking the remote server run
 * a document transform on deniedMcpServers through update. A member that repeats or has the wrong
 * kind is left alone and nothing is written. The removals share a check pass that goes through the
 * same decisions but stops short of the write.
 */
#include "integrations/ClaudeSettingsHelper.h"

#include "base/Constants.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/MCPConfigHelper.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quellix {

namespace {
const OLogger &settingsLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("claudesettings"));
    return logger;
}

const QString kPermissions = QStringLiteral("permissions");
const QString kAllow = QStringLiteral("allow");
const QString kDenied = QStringLiteral("deniedMcpServers");
const QString kServerUrl = QStringLiteral("serverUrl");

// Reads an existing settings file. Returns false, with the reason in `failure`, when it cannot be
// read or is not JSON; `document` stays empty when the file is JSON but not an object.
bool readExisting(const QString &path, std::optional<AgentJson> *document, QString *failure)
{
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        *failure = read.error;
        return false;
    }
    std::optional<AgentJson> parsed = AgentJson::parse(*read.bytes, failure);
    if (!parsed)
        return false;
    // A file holding `[]` gives true with `document` empty. Callers must test for that separately:
    // installPermissions and update treat it as a failure, removePermissions as nothing to remove.
    if (parsed->isObject())
        *document = std::move(parsed);
    return true;
}

bool isStringArray(const AgentJson &value)
{
    if (!value.isArray())
        return false;
    // An empty array passes, since all_of holds for no elements, so `"allow": []` can still be
    // edited.
    return std::all_of(value.elements().begin(), value.elements().end(), [](const AgentJson &e) { return e.isString(); });
}

// A member we edit: missing (an empty value of the wanted kind is used), or present once
// with the wanted kind. None when it repeats or has another kind.
std::optional<AgentJson> editable(const AgentJson &object, const QString &key, const AgentJson &empty,
                                  bool (*wanted)(const AgentJson &))
{
    // The count tells a missing key, which may be added, from a repeated one, which must not be
    // touched: with two `permissions` members there is no telling which one to edit.
    const qsizetype count = object.count(key);
    if (count == 0)
        return empty;
    const AgentJson *value = object.unique(key);
    if (!value || !wanted(*value))
        return std::nullopt;
    return *value;
}

bool isObject(const AgentJson &value)
{
    return value.isObject();
}

bool isArray(const AgentJson &value)
{
    return value.isArray();
}

// A removal's check pass: the write it would make is allowed. Logs `failureLine` otherwise.
bool writable(const QString &path, const QString &failureLine)
{
    const std::optional<QString> refusal = AgentConfigFile::writeRefusal(path);
    if (!refusal)
        return true;
    const AgentConfigFile::FileError error(*refusal);
    settingsLog().error(failureLine, &error);
    return false;
}
} // namespace

QString ClaudeSettingsHelper::settingsPath()
{
    return HomeDirectory::real() + QStringLiteral("/.claude/settings.json");
}

QString ClaudeSettingsHelper::mcpAllowPattern()
{
    QString name = MCPConfigHelper::serverName();
    // A server name of "a.b" gives "mcp__a_b__*".
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("mcp__") + name + QStringLiteral("__*");
}

QString ClaudeSettingsHelper::skillAllowPattern()
{
    return QStringLiteral("Skill(quellix)");
}

QStringList ClaudeSettingsHelper::allowPatterns(bool includingSkill)
{
    QStringList patterns{mcpAllowPattern()};
    if (includingSkill)
        patterns.append(skillAllowPattern());
    return patterns;
}

QString ClaudeSettingsHelper::remoteMCPURLPattern()
{
    return Constants::URL::apiEndpoint() + QStringLiteral("/mcp/*");
}

QJsonObject ClaudeSettingsHelper::remoteMCPDeny()
{
    // The same shape is built in addingRemoteMCPDeny and recognised by isRemoteMCPDeny; a member
    // added in one place only would leave entries that unblocking no longer finds.
    return QJsonObject{{kServerUrl, remoteMCPURLPattern()}};
}

bool ClaudeSettingsHelper::isRemoteMCPDeny(const AgentJson &value)
{
    if (!value.isObject() || value.members().size() != 1)
        return false;
    const AgentJson *url = value.unique(kServerUrl);
    // The comparison is exact, so an entry written for another API endpoint is not ours:
    // unblocking keeps it and blocking adds a second one beside it.
    return url && url->isString() && url->toString() == remoteMCPURLPattern();
}

bool ClaudeSettingsHelper::write(const AgentJson &document, QString *error)
{
    const QString folder = HomeDirectory::real() + QStringLiteral("/.claude");
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Could not create ") + folder;
        return false;
    }
    return AgentConfigFile::writeAtomically(settingsPath(), document.serialised(), error);
}

bool ClaudeSettingsHelper::installPermissions(bool includingSkill)
{
    const QString path = settingsPath();
    settingsLog().info(QStringLiteral("Installing permissions to: ") + path);

    AgentJson document = AgentJson::object();
    if (AgentConfigFile::exists(path)) {
        std::optional<AgentJson> existing;
        QString failure;
        if (!readExisting(path, &existing, &failure)) {
            const AgentConfigFile::FileError error(failure);
            settingsLog().error(QStringLiteral("Could not parse settings.json"), &error);
            return false;
        }
        if (!existing)
            return false;
        document = std::move(*existing);
        settingsLog().debug(QStringLiteral("Loaded existing settings"));
    }

    std::optional<AgentJson> permissions = editable(document, kPermissions, AgentJson::object(), &isObject);
    if (!permissions)
        return false;
    // One element that is not a string, as in ["x", 1], refuses the whole list and the file stays
    // as it is.
    std::optional<AgentJson> allow = editable(*permissions, kAllow, AgentJson::array(), &isStringArray);
    if (!allow)
        return false;

    QStringList present;
    for (const AgentJson &element : allow->elements())
        present.append(element.toString());
    // Only what is missing is appended, behind the existing entries. With `allow` holding just the
    // MCP pattern and `includingSkill` set, `missing` becomes ["Skill(quellix)"]; a second run
    // finds nothing missing and returns without a write.
    QStringList missing;
    for (const QString &pattern : allowPatterns(includingSkill)) {
        if (!present.contains(pattern))
            missing.append(pattern);
    }
    if (missing.isEmpty()) {
        settingsLog().debug(QStringLiteral("All permissions already present"));
        return true;
    }
    for (const QString &pattern : missing) {
        allow->elements().push_back(AgentJson::string(pattern));
        settingsLog().info(QStringLiteral("Added permission: ") + pattern);
    }
    // `allow` and `permissions` are copies from editable, so they go back from the inside out.
    // Setting `permissions` into the document first would write it without the new patterns.
    permissions->set(kAllow, std::move(*allow));
    document.set(kPermissions, std::move(*permissions));

    QString writeError;
    if (!write(document, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        settingsLog().error(QStringLiteral("Failed to write settings.json"), &error);
        return false;
    }
    settingsLog().info(QStringLiteral("Permissions installed"));
    return true;
}

// Control runs read, transform, then check or write. True also stands for nothing to do: UI test
// mode, no file when not `creating`, or a transform that returns none.
bool ClaudeSettingsHelper::update(bool creating, const QString &label, const Transform &transform,
                                  AgentConfigFile::Pass pass)
{
    if (UITestMode::isActive())
        return true;
    const QString path = settingsPath();
    AgentJson document = AgentJson::object();
    if (AgentConfigFile::exists(path)) {
        std::optional<AgentJson> existing;
        QString failure;
        if (!readExisting(path, &existing, &failure)) {
            const AgentConfigFile::FileError error(failure);
            settingsLog().error(QStringLiteral("Could not parse settings.json, leaving it alone"), &error);
            return false;
        }
        if (!existing) {
            settingsLog().error(QStringLiteral("settings.json is not an object, leaving it alone"));
            return false;
        }
        document = std::move(*existing);
    } else if (!creating) {
        // Without a file there is nothing to unblock, and none is created for it; with `creating`
        // the empty object above goes to the transform.
        return true;
    }

    const std::optional<AgentJson> changed = transform(std::move(document));
    // Comes before the check pass, so a file that cannot be written does not fail the check when
    // no write would be made.
    if (!changed)
        return true;
    if (pass == AgentConfigFile::Pass::check)
        return writable(path, QStringLiteral("Failed to write settings.json"));
    QString writeError;
    if (!write(*changed, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        settingsLog().error(QStringLiteral("Failed to write settings.json"), &error);
        return false;
    }
    settingsLog().info(label);
    return true;
}

void ClaudeSettingsHelper::blockRemoteMCP()
{
    // The result is dropped: a failure shows only in the log, and the caller is not told.
    update(true, QStringLiteral("Blocked the remote Quellix MCP"), &addingRemoteMCPDeny);
}

bool ClaudeSettingsHelper::unblockRemoteMCP(AgentConfigFile::Pass pass)
{
    return update(false, QStringLiteral("Unblocked the remote Quellix MCP"), &removingRemoteMCPDeny, pass);
}

std::optional<AgentJson> ClaudeSettingsHelper::addingRemoteMCPDeny(AgentJson document)
{
    std::optional<AgentJson> denied = editable(document, kDenied, AgentJson::array(), &isArray);
    if (!denied)
        return std::nullopt;
    if (std::any_of(denied->elements().begin(), denied->elements().end(), &isRemoteMCPDeny))
        return std::nullopt;
    AgentJson entry = AgentJson::object();
    entry.set(kServerUrl, AgentJson::string(remoteMCPURLPattern()));
    denied->elements().push_back(std::move(entry));
    document.set(kDenied, std::move(*denied));
    return document;
}

std::optional<AgentJson> ClaudeSettingsHelper::removingRemoteMCPDeny(AgentJson document)
{
    // A pointer into `document`, unlike the copies from editable, so erasing through it changes
    // the document itself. A member that is missing, repeated or not an array counts as nothing to
    // remove.
    AgentJson *denied = document.unique(kDenied);
    if (!denied || !denied->isArray())
        return std::nullopt;
    std::vector<AgentJson> &elements = denied->elements();
    // remove_if moves the entries that stay to the front in their order and returns their new end,
    // which equals end() when none is ours. Repeated copies of our entry all go.
    const auto kept = std::remove_if(elements.begin(), elements.end(), &isRemoteMCPDeny);
    if (kept == elements.end())
        return std::nullopt;
    elements.erase(kept, elements.end());
    // [ours] loses the whole member, [ours, other] becomes [other]; so blocking and then
    // unblocking a file that had no such member leaves none behind.
    if (elements.empty())
        document.remove(kDenied);
    return document;
}

bool ClaudeSettingsHelper::removePermissions(AgentConfigFile::Pass pass)
{
    const QString path = settingsPath();
    if (!AgentConfigFile::exists(path))
        return true;
    std::optional<AgentJson> existing;
    QString failure;
    if (!readExisting(path, &existing, &failure)) {
        const AgentConfigFile::FileError error(failure);
        settingsLog().error(QStringLiteral("Failed to update settings.json"), &error);
        return false;
    }
    if (!existing)
        return true;
    AgentJson &document = *existing;
    AgentJson *permissions = document.unique(kPermissions);
    if (!permissions || !permissions->isObject())
        return true;
    AgentJson *allow = permissions->unique(kAllow);
    if (!allow || !isStringArray(*allow))
        return true;
    const QStringList ours = allowPatterns(true);
    std::vector<AgentJson> &elements = allow->elements();
    const auto kept = std::remove_if(elements.begin(), elements.end(),
                                     [&](const AgentJson &element) { return ours.contains(element.toString()); });
    if (kept == elements.end())
        return true;
    // The elements are already reordered at this point, but only in this local document, so the
    // check pass can return and let it go.
    if (pass == AgentConfigFile::Pass::check)
        return writable(path, QStringLiteral("Failed to update settings.json"));
    // An emptied list stays as `[]`; unlike deniedMcpServers, the member is not dropped. `allow`
    // points into `document`, so the write below sees the erasure without any set.
    elements.erase(kept, elements.end());
    QString writeError;
    if (!write(document, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        settingsLog().error(QStringLiteral("Failed to update settings.json"), &error);
        return false;
    }
    settingsLog().info(QStringLiteral("Removed Quellix permission from settings.json"));
    return true;
}

} // namespace quellix
