/*
 * Carries out a decided action on the app's surfaces, the store or the command-line tool.
 * execute() picks the branch, and the branches that wait for other work are awaited, so the task
 * ends when they do. Identifiers are checked again just before use, because a LinkAction is a
 * plain struct that can be filled without the checks of its factory functions. The coroutines take
 * their arguments by value, which keeps them valid across a suspension.
 */
#include "links/LinkActionExecutor.h"

#include "base/QuellixError.h"
#include "base/SafeURL.h"
#include "core/CLIClient.h"
#include "core/OutsideIdentifier.h"

#include <QUrl>

namespace quellix {

LinkActionExecutor::LinkActionExecutor(LinkSurfaces &surfaces, StoreSource store, ToolSource tool)
    : m_surfaces(surfaces), m_store(std::move(store)), m_tool(std::move(tool)),
      m_log(LoggerFactory::logger(QStringLiteral("app")))
{
}

QCoro::Task<void> LinkActionExecutor::execute(LinkAction action)
{
    switch (action.kind) {
    case LinkAction::Kind::none:
        break;
    case LinkAction::Kind::refuse:
        m_log.error(action.value);
        break;
    case LinkAction::Kind::authenticate:
        m_surfaces.showAuthWindow();
        m_surfaces.activateApp();
        break;
    case LinkAction::Kind::launch:
        m_surfaces.handleAppReopen();
        break;
    case LinkAction::Kind::oauthComplete:
        m_log.info(QStringLiteral("OAuth flow completed, bringing app to front"));
        m_surfaces.activateApp();
        m_surfaces.bringOnboardingForward();
        break;
    case LinkAction::Kind::show:
        try {
            OutsideIdentifier::require(m_log, QStringLiteral("incident id"), action.value);
        } catch (const InvalidIdentifierError &) {
            // Ends the action quietly for the caller: the exception does not leave the task.
            co_return;
        }
        co_await m_surfaces.showIncident(action.value);
        break;
    case LinkAction::Kind::pin:
        co_await pin(action.value);
        break;
    case LinkAction::Kind::openWeb:
        SafeURL::openWeb(QUrl(action.value));
        break;
    case LinkAction::Kind::resolveCode:
        co_await resolveAndOpen(action.value);
        break;
    }
}

QCoro::Task<void> LinkActionExecutor::pin(QString incidentId)
{
    try {
        OutsideIdentifier::require(m_log, QStringLiteral("incident id"), incidentId);
    } catch (const InvalidIdentifierError &) {
        co_return;
    }
    // The local shared pointer keeps the store alive while the pin is awaited. Without a store the
    // pin is skipped, yet the two surface calls below still run.
    if (const auto store = m_store ? m_store() : nullptr)
        co_await store->pinIncidentById(incidentId);
    m_surfaces.setAccessoryPolicy();
    m_surfaces.handleAppReopen();
}

QCoro::Task<void> LinkActionExecutor::resolveAndOpen(QString code)
{
    try {
        OutsideIdentifier::require(m_log, QStringLiteral("link code"), code);
    } catch (const InvalidIdentifierError &) {
        co_return;
    }
    // Held for the whole coroutine, so the tool outlives the awaited run. Without a tool the code
    // is dropped and nothing opens.
    const auto tool = m_tool ? m_tool() : nullptr;
    if (!tool)
        co_return;
    QString output;
    const QStringList arguments{code};
    try {
        output = co_await tool->run(QStringLiteral("resolve-url"), arguments);
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to resolve URL for code ") + code + QStringLiteral(": ")
                    + describeException(error));
        // A failed run ends here after logging, so no address is opened.
        co_return;
    }
    // Trimming matters because a trailing newline would make parse() fail. Empty output needs its
    // own test, as parse() accepts empty text.
    const QString address = output.trimmed();
    if (!address.isEmpty() && LinkComponents::parse(address))
        SafeURL::openWeb(QUrl(address));
}

} // namespace quellix
