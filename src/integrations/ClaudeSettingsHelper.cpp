#include "integrations/ClaudeSettingsHelper.h"

#include "base/Constants.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/MCPConfigHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace quellix {

namespace {
const OLogger &log()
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
bool readExisting(const QString &path, std::optional<QJsonObject> *document, QString *failure)
{
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        *failure = read.error;
        return false;
    }
    AgentConfigFile::JsonObjectResult parsed = AgentConfigFile::parseJsonObject(*read.bytes);
    if (!parsed.parseError.isEmpty()) {
        *failure = parsed.parseError;
        return false;
    }
    *document = std::move(parsed.object);
    return true;
}

bool isStringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return false;
    }
    return true;
}

QStringList toStrings(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &element : array)
        out.append(element.toString());
    return out;
}
} // namespace

QString ClaudeSettingsHelper::settingsPath()
{
    return HomeDirectory::real() + QStringLiteral("/.claude/settings.json");
}

QString ClaudeSettingsHelper::mcpAllowPattern()
{
    QString name = MCPConfigHelper::serverName();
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
    return QJsonObject{{kServerUrl, remoteMCPURLPattern()}};
}

bool ClaudeSettingsHelper::isRemoteMCPDeny(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (object.size() != 1)
        return false;
    const QJsonValue url = object.value(kServerUrl);
    return url.isString() && url.toString() == remoteMCPURLPattern();
}

bool ClaudeSettingsHelper::write(const QJsonObject &document, QString *error)
{
    const QString folder = HomeDirectory::real() + QStringLiteral("/.claude");
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Could not create ") + folder;
        return false;
    }
    return AgentConfigFile::writeAtomically(settingsPath(), AgentConfigFile::serialiseJson(document), error);
}

bool ClaudeSettingsHelper::installPermissions(bool includingSkill)
{
    const QString path = settingsPath();
    log().info(QStringLiteral("Installing permissions to: ") + path);

    QJsonObject document;
    if (AgentConfigFile::exists(path)) {
        std::optional<QJsonObject> existing;
        QString failure;
        if (!readExisting(path, &existing, &failure)) {
            const AgentConfigFile::FileError error(failure);
            log().error(QStringLiteral("Could not parse settings.json"), &error);
            return false;
        }
        if (!existing)
            return false;
        document = std::move(*existing);
        log().debug(QStringLiteral("Loaded existing settings"));
    }

    QJsonObject permissions;
    if (document.contains(kPermissions)) {
        if (!document.value(kPermissions).isObject())
            return false;
        permissions = document.value(kPermissions).toObject();
    }
    QJsonArray allow;
    if (permissions.contains(kAllow)) {
        if (!isStringArray(permissions.value(kAllow)))
            return false;
        allow = permissions.value(kAllow).toArray();
    }

    const QStringList present = toStrings(allow);
    QStringList missing;
    for (const QString &pattern : allowPatterns(includingSkill)) {
        if (!present.contains(pattern))
            missing.append(pattern);
    }
    if (missing.isEmpty()) {
        log().debug(QStringLiteral("All permissions already present"));
        return true;
    }
    for (const QString &pattern : missing) {
        allow.append(pattern);
        log().info(QStringLiteral("Added permission: ") + pattern);
    }
    permissions.insert(kAllow, allow);
    document.insert(kPermissions, permissions);

    QString writeError;
    if (!write(document, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        log().error(QStringLiteral("Failed to write settings.json"), &error);
        return false;
    }
    log().info(QStringLiteral("Permissions installed"));
    return true;
}

void ClaudeSettingsHelper::update(bool creating, const QString &label, const Transform &transform)
{
    if (UITestMode::isActive())
        return;
    const QString path = settingsPath();
    QJsonObject document;
    if (AgentConfigFile::exists(path)) {
        std::optional<QJsonObject> existing;
        QString failure;
        if (!readExisting(path, &existing, &failure)) {
            const AgentConfigFile::FileError error(failure);
            log().error(QStringLiteral("Could not parse settings.json, leaving it alone"), &error);
            return;
        }
        if (!existing) {
            log().error(QStringLiteral("settings.json is not an object, leaving it alone"));
            return;
        }
        document = std::move(*existing);
    } else if (!creating) {
        return;
    }

    const std::optional<QJsonObject> changed = transform(std::move(document));
    if (!changed)
        return;
    QString writeError;
    if (!write(*changed, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        log().error(QStringLiteral("Failed to write settings.json"), &error);
        return;
    }
    log().info(label);
}

void ClaudeSettingsHelper::blockRemoteMCP()
{
    update(true, QStringLiteral("Blocked the remote Quellix MCP"), &addingRemoteMCPDeny);
}

void ClaudeSettingsHelper::unblockRemoteMCP()
{
    update(false, QStringLiteral("Unblocked the remote Quellix MCP"), &removingRemoteMCPDeny);
}

std::optional<QJsonObject> ClaudeSettingsHelper::addingRemoteMCPDeny(QJsonObject document)
{
    QJsonArray denied;
    if (document.contains(kDenied)) {
        if (!document.value(kDenied).isArray())
            return std::nullopt;
        denied = document.value(kDenied).toArray();
    }
    for (const QJsonValue &element : std::as_const(denied)) {
        if (isRemoteMCPDeny(element))
            return std::nullopt;
    }
    denied.append(remoteMCPDeny());
    document.insert(kDenied, denied);
    return document;
}

std::optional<QJsonObject> ClaudeSettingsHelper::removingRemoteMCPDeny(QJsonObject document)
{
    const QJsonValue value = document.value(kDenied);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray denied = value.toArray();
    QJsonArray kept;
    for (const QJsonValue &element : denied) {
        if (!isRemoteMCPDeny(element))
            kept.append(element);
    }
    if (kept.size() == denied.size())
        return std::nullopt;
    if (kept.isEmpty())
        document.remove(kDenied);
    else
        document.insert(kDenied, kept);
    return document;
}

void ClaudeSettingsHelper::removePermissions()
{
    const QString path = settingsPath();
    if (!AgentConfigFile::exists(path))
        return;
    std::optional<QJsonObject> existing;
    QString failure;
    if (!readExisting(path, &existing, &failure)) {
        const AgentConfigFile::FileError error(failure);
        log().error(QStringLiteral("Failed to update settings.json"), &error);
        return;
    }
    if (!existing)
        return;
    QJsonObject document = std::move(*existing);
    const QJsonValue permissionsValue = document.value(kPermissions);
    if (!permissionsValue.isObject())
        return;
    QJsonObject permissions = permissionsValue.toObject();
    if (!isStringArray(permissions.value(kAllow)))
        return;
    const QJsonArray allow = permissions.value(kAllow).toArray();
    const QStringList ours = allowPatterns(true);
    QJsonArray kept;
    for (const QJsonValue &element : allow) {
        if (!ours.contains(element.toString()))
            kept.append(element);
    }
    if (kept.size() == allow.size())
        return;
    permissions.insert(kAllow, kept);
    document.insert(kPermissions, permissions);
    QString writeError;
    if (!write(document, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        log().error(QStringLiteral("Failed to update settings.json"), &error);
        return;
    }
    log().info(QStringLiteral("Removed Quellix permission from settings.json"));
}

} // namespace quellix
