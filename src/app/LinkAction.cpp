/*
 * Turns links from outside into actions for the app. Launch arguments are filtered to links,
 * parsed and mapped by host; a web link is first rewritten to its scheme form, so one set of host
 * rules serves both. Incident ids and link codes pass through checked(), which turns an
 * unacceptable one into a refusal carrying the message.
 */
#include "app/LinkAction.h"

#include "app/UniversalLinks.h"
#include "core/OutsideIdentifier.h"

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
        if (!incidentId)
            return {};
        return checked(host == u"show" ? Kind::show : Kind::pin, QStringLiteral("incident id"), *incidentId);
    }
    if (host == u"openURL") {
        // A usable url wins over id. When url is absent, empty or does not parse, the code falls
        // through: with url empty and id=abc, abc is checked as a link code.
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

QList<LinkAction> LinkAction::forLaunchArguments(const QStringList &arguments)
{
    // A link that asks for nothing (an unknown host) is still a link: it is skipped, and
    // it does not turn the launch into a reopen.
    const auto isLink = [](const QString &argument) {
        const auto link = LinkComponents::parse(argument);
        if (!link)
            return false;
        if (link->scheme == u"https")
            return UniversalLinks::schemeURL(*link).has_value();
        return link->scheme == u"quellix" || link->scheme == u"zuvra";
    };
    QList<LinkAction> actions;
    bool anyLink = false;
    for (const QString &argument : arguments) {
        if (!isLink(argument))
            continue;
        anyLink = true;
        // A refusal is kept, as its kind is not none, so the caller still gets its message.
        if (const LinkAction action = forArgument(argument); action.kind != Kind::none)
            actions.append(action);
    }
    // Tests anyLink, not whether the list is empty: a lone quellix link with an unknown host
    // returns an empty list, while no arguments at all return a single launch.
    if (!anyLink)
        actions.append({Kind::launch, {}});
    return actions;
}

} // namespace quellix
