#pragma once

#include "links/LinkComponents.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quellix {

// What one link asks the app to do, decided without side effects. Ids and codes in the result
// have passed the outside-identifier check; a link carrying one that fails it is refused.
struct LinkAction {
    enum class Kind {
        none,          // not ours, no host, unknown host, or a needed parameter missing
        refuse,        // `value` says why
        authenticate,  // open the sign-in window
        launch,        // reopen
        oauthComplete, // bring the app forward after the browser sign-in
        show,          // `value`: incident id
        pin,           // `value`: incident id
        openWeb,       // `value`: the web address (opened only when https)
        resolveCode,   // `value`: code the tool's "resolve-url" turns into a web address
    };

    Kind kind = Kind::none;
    QString value;

    bool operator==(const LinkAction &) const = default;

    // A link of the app's schemes ("quellix", "zuvra", compared exactly).
    static LinkAction forSchemeLink(const LinkComponents &link);
    // A command-line argument: an app link, or an https link mapped through UniversalLinks.
    // Anything else (a file name, an option) is Kind::none.
    static LinkAction forArgument(const QString &argument);
    // Whether an argument is a link at all: text that starts with a URL scheme and ":". A link
    // that asks for nothing (another scheme, an unknown host, a missing parameter, a web
    // address that is not the service's, characters a URL cannot carry) is still a link.
    static bool isLink(const QString &argument);
    // The action of each link among the arguments that asks for something, in order.
    static QList<LinkAction> forLinkArguments(const QStringList &arguments);
    // What a later launch with these arguments (program name excluded) asks of the running app:
    // forLinkArguments(), or a reopen (Kind::launch) when no argument is a link.
    static QList<LinkAction> forLaunchArguments(const QStringList &arguments);
    // Whether the action needs what the normal launch builds (the store, the surfaces).
    bool needsLaunchedApp() const;
};

} // namespace quellix
