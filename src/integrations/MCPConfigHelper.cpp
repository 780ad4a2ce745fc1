/*
 * Finds, installs and removes the tool's server entry in JSON configuration files that also hold
 * other people's settings. Both edits follow one path: read and parse the file, change only
 * "mcpServers", serialise, parse the result again and compare it with the document as it was, and
 * write only if nothing else differs. Looking an entry up takes a separate, read-only path with
 * another parser. No state is kept between calls, so each one works from the file as it is at that
 * moment.
 */
#include "integrations/MCPConfigHelper.h"

#include "base/Constants.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentJson.h"
#include "model/JsonDecode.h"
#include "model/JsonValue.h"

#include <QFileInfo>

namespace quellix {

namespace {
const OLogger &mcpLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("mcp"));
    return logger;
}
const QString kServers = QStringLiteral("mcpServers");

// Builds {"command": <installed tool path>, "args": ["mcp"]}. Install writes this value and
// holdsExactlyOurEntry() compares against it, so a change here reaches both.
AgentJson serverEntry()
{
    AgentJson args = AgentJson::array();
    args.elements().push_back(AgentJson::string(QStringLiteral("mcp")));
    AgentJson entry = AgentJson::object();
    entry.set(QStringLiteral("command"), AgentJson::string(Constants::CLI::installPath()));
    entry.set(QStringLiteral("args"), std::move(args));
    return entry;
}

// The document of an existing file, or none with the failure logged as `failureLine` (the
// file is then left alone).
std::optional<AgentJson> readDocument(const QString &path, const QString &failureLine)
{
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        const AgentConfigFile::FileError error(read.error);
        mcpLog().error(failureLine, &error);
        return std::nullopt;
    }
    QString parseError;
    std::optional<AgentJson> document = AgentJson::parse(*read.bytes, &parseError);
    if (!document) {
        const AgentConfigFile::FileError error(parseError);
        mcpLog().error(failureLine, &error);
    }
    return document;
}

// What the edit may touch: "mcpServers" once (or not at all) and an object when present.
bool serversEditable(const AgentJson &document, const QString &fileName)
{
    if (document.count(kServers) > 1) {
        mcpLog().error(fileName + QStringLiteral(" holds \"mcpServers\" more than once, leaving it alone"));
        return false;
    }
    const AgentJson *servers = document.unique(kServers);
    // A missing "mcpServers" is fine, because install then starts from an empty one. Any other
    // type, such as an array, stops the edit rather than being overwritten.
    return !servers || servers->isObject();
}

// The written bytes read back as the old document apart from the servers `names` (an empty
// "mcpServers" counting as none).
bool onlyServersChanged(AgentJson before, const QByteArray &written, const QStringList &names)
{
    // Parses the bytes about to be written instead of comparing trees in memory, so a mistake in
    // serialising is caught as well.
    std::optional<AgentJson> after = AgentJson::parse(written, nullptr);
    if (!after)
        return false;
    return MCPConfigHelper::sameApartFromServers(std::move(before), std::move(*after), names);
}

// The written bytes hold exactly our entry under the current name and no legacy one.
bool holdsExactlyOurEntry(const QByteArray &written)
{
    const std::optional<AgentJson> after = AgentJson::parse(written, nullptr);
    const AgentJson *servers = after ? after->unique(kServers) : nullptr;
    if (!servers)
        return false;
    // onlyServersChanged() disregards all of our names, so it cannot notice a leftover legacy
    // entry or a wrong current one. This check covers that gap.
    for (const QString &legacy : MCPConfigHelper::legacyServerNames()) {
        if (servers->count(legacy) > 0)
            return false;
    }
    const AgentJson *entry = servers->unique(MCPConfigHelper::serverName());
    return entry && *entry == serverEntry();
}

void logRefusal(const QString &fileName)
{
    mcpLog().error(QStringLiteral("The edited %1 would change other settings, leaving it alone").arg(fileName));
}

bool write(const QString &path, const QByteArray &bytes)
{
    QString writeError;
    if (AgentConfigFile::writeAtomically(path, bytes, &writeError))
        return true;
    const AgentConfigFile::FileError error(writeError);
    mcpLog().error(QStringLiteral("Failed to write ") + QFileInfo(path).fileName(), &error);
    return false;
}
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
    // Gives "quellix", "Quellix", "zuvra". Install uses the list to discount its own changes,
    // hasServerIn() to recognise an entry.
    return QStringList{serverName()} + legacyServerNames();
}

bool MCPConfigHelper::sameApartFromServers(AgentJson before, AgentJson after, const QStringList &names)
{
    // Both documents were passed by value, so the removals here touch only copies. Example:
    // {"a":1} before and {"a":1,"mcpServers":{"quellix":{}}} after, with "quellix" listed.
    // Removing the name empties the object, the empty object is dropped, and the two are equal.
    // Had the edit also lost a server "x", that name would remain on one side only and the result
    // would be false.
    for (AgentJson *document : {&before, &after}) {
        if (AgentJson *servers = document->unique(kServers)) {
            for (const QString &name : names)
                servers->remove(name);
            // A "mcpServers" made for our entry alone counts as missing.
            if (servers->isObject() && servers->members().empty())
                document->remove(kServers);
        }
    }
    return before == after;
}

bool MCPConfigHelper::hasServerIn(const QByteArray &bytes)
{
    // A decoding error anywhere in the walk ends in the same false as an absent entry, and nothing
    // is logged.
    try {
        const json::Document document(bytes, json::Document::Syntax::strict);
        json::Value servers;
        // There is no early exit on purpose of the rule for repeated names: each match overwrites
        // the one before, so the last one is used.
        for (const json::Members::Member &member : json::Members(document.root())) {
            if (member.key == QUtf8StringView("mcpServers"))
                servers = member.value;
        }
        for (const json::Members::Member &member : json::Members(servers)) {
            for (const QString &name : allServerNames()) {
                // The comparison is case-sensitive, which is why "quellix" and "Quellix" are
                // separate names in the list.
                if (json::textFromUtf8(member.key) == name)
                    return true;
            }
        }
    } catch (const DecodeError &) {
    }
    return false;
}

bool MCPConfigHelper::hasServer(const QString &path)
{
    // A missing file is an ordinary no and is not logged, unlike one that exists but cannot be
    // read.
    if (!AgentConfigFile::exists(path))
        return false;
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        const AgentConfigFile::FileError error(read.error);
        mcpLog().error(QStringLiteral("Failed to read MCP config at ") + path, &error);
        return false;
    }
    return hasServerIn(*read.bytes);
}

bool MCPConfigHelper::installServer(const QString &path, const QString &logLabel)
{
    if (UITestMode::isActive())
        return false;
    mcpLog().info(QStringLiteral("Installing MCP config to: %1 as %2").arg(path, serverName()));
    const QString fileName = QFileInfo(path).fileName();

    // Stays an empty object when there is no file, so the same steps below then produce a document
    // holding just "mcpServers".
    AgentJson document = AgentJson::object();
    if (AgentConfigFile::exists(path)) {
        std::optional<AgentJson> existing = readDocument(path, QStringLiteral("Could not parse existing ") + fileName);
        if (!existing || !existing->isObject())
            return false;
        document = std::move(*existing);
        mcpLog().debug(QStringLiteral("Loaded existing %1 config").arg(logLabel));
    }
    if (!serversEditable(document, fileName))
        return false;

    // Copied before the edit, as the reference for the comparison below.
    const AgentJson before = document;
    // Edits a copy of the servers and puts it back, which works the same whether the member
    // existed or not. Servers "Quellix" and "x" become "x" and "quellix": the legacy name goes,
    // ours is set and "x" is carried over.
    AgentJson servers = document.unique(kServers) ? *document.unique(kServers) : AgentJson::object();
    for (const QString &legacy : legacyServerNames())
        servers.remove(legacy);
    servers.set(serverName(), serverEntry());
    document.set(kServers, std::move(servers));

    const QByteArray bytes = document.serialised();
    // The first check proves that nothing else changed, the second that our own entry is right.
    // Both must pass before the file is touched.
    if (!onlyServersChanged(before, bytes, allServerNames()) || !holdsExactlyOurEntry(bytes)) {
        logRefusal(fileName);
        return false;
    }
    if (!write(path, bytes))
        return false;
    mcpLog().info(QStringLiteral("%1 MCP config installed as '%2'").arg(logLabel, serverName()));
    return true;
}

bool MCPConfigHelper::runsTool(const AgentJson &entry, const OwnServers::Tool &tool)
{
    const AgentJson *command = entry.isObject() ? entry.unique(QStringLiteral("command")) : nullptr;
    return command && command->isString() && tool.runs(command->toString());
}

MCPConfigHelper::Removal MCPConfigHelper::removeServer(const QString &path, const QStringList &names,
                                                       const OwnServers::Tool &tool, AgentConfigFile::Pass pass)
{
    Removal removal;
    if (!AgentConfigFile::exists(path))
        return removal;
    // Set before the first step that can fail, so the early returns below need only fill in the
    // error. Later outcomes overwrite it explicitly.
    removal.result = Removal::Result::failed;
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        removal.error = read.error;
        return removal;
    }
    std::optional<AgentJson> document = AgentJson::parse(*read.bytes, &removal.error);
    if (!document)
        return removal;
    if (document->isObject() && document->count(kServers) > 1) {
        removal.error = QStringLiteral("\"mcpServers\" occurs more than once");
        return removal;
    }
    // Points into the document, so removing a server through it edits the document that is
    // serialised later.
    AgentJson *servers = document->isObject() ? document->unique(kServers) : nullptr;
    if (!servers || !servers->isObject()) {
        removal.result = Removal::Result::noServers;
        return removal;
    }
    // JSON may repeat a name, so each is listed once here, in the order of its first appearance.
    QStringList present;
    for (const AgentJson::Member &member : servers->members()) {
        if (!present.contains(member.key))
            present.append(member.key);
    }
    const OwnServers::Choice choice = OwnServers::choose(names, present, [&](const QString &name) {
        // A name written twice is the app's only when every one of its entries is.
        bool all = true;
        // If "x" occurs twice and only one entry runs the tool, the answer is false, since
        // removing by name would take the other one too.
        for (const AgentJson::Member &member : servers->members()) {
            if (member.key == name)
                all = all && runsTool(member.value, tool);
        }
        return all;
    });
    // Filled in before the next return, so a caller learns which listed names were left even when
    // nothing was removed.
    removal.kept = choice.kept;
    if (choice.removed.isEmpty()) {
        removal.result = Removal::Result::notPresent;
        return removal;
    }
    // Must be taken before the loop, which changes the document in place.
    const AgentJson before = *document;
    for (const QString &name : choice.removed)
        servers->remove(name);
    // Every other value keeps its text, as on install.
    const QByteArray bytes = document->serialised();
    // Only the names chosen for removal are discounted, so losing a kept server would count as a
    // change and stop the write. When the last server goes, the emptied "mcpServers" compares as
    // missing and passes.
    if (!onlyServersChanged(before, bytes, choice.removed)) {
        removal.error = QStringLiteral("the edit would change other settings");
        return removal;
    }
    // Both passes share every step up to here, so a check meets the same parsing and comparison
    // failures as a real removal. It then asks whether a write would be refused instead of
    // writing.
    if (pass == AgentConfigFile::Pass::check) {
        if (const std::optional<QString> refusal = AgentConfigFile::writeRefusal(path)) {
            removal.error = *refusal;
            return removal;
        }
    } else if (!AgentConfigFile::writeAtomically(path, bytes, &removal.error)) {
        return removal;
    }
    // After a check pass, this result and the list below mean what would be removed, as the file
    // is unchanged.
    removal.error.clear();
    removal.result = Removal::Result::removed;
    removal.removed = choice.removed;
    return removal;
}

} // namespace quellix
