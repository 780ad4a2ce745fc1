/*
 * Decides what a link or a list of command-line arguments asks for, without carrying anything out.
 * An argument is parsed, an https link is first mapped to an app link, and the host then selects
 * the action. Incident ids and link codes go through checked(), which turns an unacceptable one
 * into a refusal that carries its reason.
 */
#include "links/LinkAction.h"

#include "core/OutsideIdentifier.h"
#include "links/UniversalLinks.h"

#include <algorithm>

namespace quellix {

namespace {

// `kind` with the identifier, or the refusal when the identifier may not reach the tool.
LinkAction checked(LinkAction::Kind kind, const QString &what, const QString &value)
{
    if (const auto reason = OutsideIdentifier::refusalReason(value))
        return {LinkAction::Kind::refuse, InvalidIdentifierError(what, *reason).description()};
    return {kind, value};
}

} // namespace

LinkAction LinkAction::forSchemeLink(const LinkComponents &link)
{
    // Parsing keeps the scheme's case, so "Quellix" does not match.
    if (link.scheme != u"quellix" && link.scheme != u"zuvra")
        return {};
    if (!link.host)
        return {};
    const QString &host = *link.host;
    if (host == u"authenticate")
        return {Kind::authenticate, {}};
    if (host == u"launch")
        return {Kind::launch, {}};
    if (host == u"oauth-complete")
        return {Kind::oauthComplete, {}};
    if (host == u"show" || host == u"pin") {
        const auto incidentId = link.queryValue(QStringLiteral("inc"));
        // Both a missing `inc` and one without "=" end here; `inc=` gives an empty text that goes
        // on to the check.
        if (!incidentId)
            return {};
        return checked(host == u"show" ? Kind::show : Kind::pin, QStringLiteral("incident id"), *incidentId);
    }
    if (host == u"openURL") {
        // A usable `url` wins over `id`. An empty or malformed one falls through, so the query
        // `url=&id=abc` asks to resolve the code abc. The empty test is needed because parse()
        // accepts empty text.
        if (const auto url = link.queryValue(QStringLiteral("url")); url && !url->isEmpty() && LinkComponents::parse(*url))
            return {Kind::openWeb, *url};
        if (const auto code = link.queryValue(QStringLiteral("id")))
            return checked(Kind::resolveCode, QStringLiteral("link code"), *code);
        return {};
    }
    return {};
}

LinkAction LinkAction::forArgument(const QString &argument)
{
    const auto link = LinkComponents::parse(argument);
    if (!link)
        return {};
    if (link->scheme == u"https") {
        const auto app = UniversalLinks::schemeURL(*link);
        return app ? forSchemeLink(*app) : LinkAction{};
    }
    return forSchemeLink(*link);
}

bool LinkAction::isLink(const QString &argument)
{
    const qsizetype colon = argument.indexOf(u':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char16_t c = argument.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // Digits and "+-." count from the second character on: "a1:x" is a link, "1a:x" and
        // "./notes:1" are not.
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

QList<LinkAction> LinkAction::forLinkArguments(const QStringList &arguments)
{
    QList<LinkAction> actions;
    for (const QString &argument : arguments) {
        if (!isLink(argument))
            continue;
        // Refusals stay in the list, so the executor can log them.
        if (const LinkAction action = forArgument(argument); action.kind != Kind::none)
            actions.append(action);
    }
    return actions;
}

QList<LinkAction> LinkAction::forLaunchArguments(const QStringList &arguments)
{
    // True for an empty list as well, which therefore means a reopen. One link that asks for
    // nothing is enough to prevent it, and the result is then empty.
    if (std::none_of(arguments.begin(), arguments.end(), &LinkAction::isLink))
        return {LinkAction{Kind::launch, {}}};
    return forLinkArguments(arguments);
}

bool LinkAction::needsLaunchedApp() const
{
    return kind == Kind::launch || kind == Kind::show || kind == Kind::pin;
}

} // namespace quellix
