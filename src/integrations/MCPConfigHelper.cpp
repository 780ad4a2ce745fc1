#include "integrations/MCPConfigHelper.h"

#include "base/Constants.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace quellix {

namespace {
const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("mcp"));
    return logger;
}
const QString kServers = QStringLiteral("mcpServers");
} // namespace

QString MCPConfigHelper::serverName()
{
    return QStringLiteral("quellix");
}

QStringList MCPConfigHelper::legacyServerNames()
{
    return {QStringLiteral("Quellix"), QStringLiteral("zuvra")};
}

QStringList MCPConfigHelper::allServerNames()
{
    return QStringList{serverName()} + legacyServerNames();
}

bool MCPConfigHelper::hasServer(const QString &path)
{
    if (!AgentConfigFile::exists(path))
        return false;
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        const AgentConfigFile::FileError error(read.error);
        log().error(QStringLiteral("Failed to read MCP config at ") + path, &error);
        return false;
    }
    const AgentConfigFile::JsonObjectResult parsed = AgentConfigFile::parseJsonObject(*read.bytes);
    if (!parsed.object)
        return false;
    const QJsonValue servers = parsed.object->value(kServers);
    if (!servers.isObject())
        return false;
    const QJsonObject serverObject = servers.toObject();
    for (const QString &name : allServerNames()) {
        if (serverObject.contains(name))
            return true;
    }
    return false;
}

bool MCPConfigHelper::installServer(const QString &path, const QString &logLabel)
{
    if (UITestMode::isActive())
        return false;
    log().info(QStringLiteral("Installing MCP config to: %1 as %2").arg(path, serverName()));

    const QJsonObject entry{{QStringLiteral("command"), Constants::CLI::installPath()},
                            {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    const QString fileName = QFileInfo(path).fileName();

    QJsonObject document;
    if (AgentConfigFile::exists(path)) {
        const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
        if (!read.bytes) {
            const AgentConfigFile::FileError error(read.error);
            log().error(QStringLiteral("Could not parse existing ") + fileName, &error);
            return false;
        }
        const AgentConfigFile::JsonObjectResult parsed = AgentConfigFile::parseJsonObject(*read.bytes);
        if (!parsed.parseError.isEmpty()) {
            const AgentConfigFile::FileError error(parsed.parseError);
            log().error(QStringLiteral("Could not parse existing ") + fileName, &error);
            return false;
        }
        if (!parsed.object)
            return false;
        document = *parsed.object;
        log().debug(QStringLiteral("Loaded existing %1 config").arg(logLabel));
    }

    QJsonObject servers;
    if (document.contains(kServers)) {
        const QJsonValue existing = document.value(kServers);
        if (!existing.isObject())
            return false;
        servers = existing.toObject();
    }
    servers.insert(serverName(), entry);
    for (const QString &legacy : legacyServerNames())
        servers.remove(legacy);
    document.insert(kServers, servers);

    QString writeError;
    if (!AgentConfigFile::writeAtomically(path, AgentConfigFile::serialiseJson(document), &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        log().error(QStringLiteral("Failed to write ") + fileName, &error);
        return false;
    }
    log().info(QStringLiteral("%1 MCP config installed as '%2'").arg(logLabel, serverName()));
    return true;
}

MCPConfigHelper::Removal MCPConfigHelper::removeServer(const QString &path, const QStringList &names)
{
    Removal removal;
    if (!AgentConfigFile::exists(path))
        return removal;
    removal.result = Removal::Result::failed;
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        removal.error = read.error;
        return removal;
    }
    const AgentConfigFile::JsonObjectResult parsed = AgentConfigFile::parseJsonObject(*read.bytes);
    if (!parsed.parseError.isEmpty()) {
        removal.error = parsed.parseError;
        return removal;
    }
    if (!parsed.object || !parsed.object->value(kServers).isObject()) {
        removal.result = Removal::Result::noServers;
        return removal;
    }
    QJsonObject document = *parsed.object;
    QJsonObject servers = document.value(kServers).toObject();
    for (const QString &name : names) {
        if (!servers.contains(name))
            continue;
        servers.remove(name);
        document.insert(kServers, servers);
        QString writeError;
        if (!AgentConfigFile::writeAtomically(path, AgentConfigFile::serialiseJson(document), &writeError)) {
            removal.error = writeError;
            return removal;
        }
        removal.result = Removal::Result::removed;
        removal.removedName = name;
        return removal;
    }
    removal.result = Removal::Result::notPresent;
    return removal;
}

} // namespace quellix
