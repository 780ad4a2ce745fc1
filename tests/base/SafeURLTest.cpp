/*
 * Runs the SafeURL open functions and the loopback host check against tables of URLs and hosts. A
 * FakeUrlOpener records what would be opened and is told which schemes have a handler, while a
 * LogCapture collects the refusal lines; both have to exist before the function under test is
 * called. For SafeURL the expectations are the opened URL and, in the large table, the log text;
 * for isLoopbackHost it is a plain yes or no.
 */
#include "base/SafeURL.h"
#include "base/LoopbackHost.h"
#include "support/LogCapture.h"
#include "support/PlatformDoubles.h"

#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace quellix;

namespace {
const QString kCategory = QStringLiteral("url-safety");
} // namespace

TEST(SafeURLTest, OpensOnlyAllowedSchemesAndLogsEachRefusal)
{
    struct Case {
        const char *name;
        // Held as a callable so that it runs inside the loop, after that row's opener and log
        // capture exist; calling it while the table is built would miss both.
        std::function<void()> call;
        const char *expectedOpened; // null: nothing opened
        const char *expectedLog;    // null: no log line
    };
    const auto url = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    // The expected refusals carry the scheme but not the rest of the URL, and say nil when there
    // is none, as for example.com/a, which parses as a relative path.
    const Case cases[] = {
        {"web https", [&] { SafeURL::openWeb(url("https://example.com/a")); }, "https://example.com/a", nullptr},
        {"web upper-case HTTPS", [&] { SafeURL::openWeb(url("HTTPS://example.com/a")); }, "https://example.com/a", nullptr},
        {"web http", [&] { SafeURL::openWeb(url("http://example.com")); }, nullptr,
         "Blocked web URL with non-https scheme: http"},
        {"web javascript", [&] { SafeURL::openWeb(url("javascript:alert(1)")); }, nullptr,
         "Blocked web URL with non-https scheme: javascript"},
        {"web file", [&] { SafeURL::openWeb(url("file:///etc/passwd")); }, nullptr,
         "Blocked web URL with non-https scheme: file"},
        {"web without scheme", [&] { SafeURL::openWeb(url("example.com/a")); }, nullptr,
         "Blocked web URL with non-https scheme: nil"},
        {"web https but invalid", [&] { SafeURL::openWeb(url("https://[::1")); }, nullptr, "Blocked invalid web URL"},
        {"local service on 127.0.0.1", [&] { SafeURL::openLocalService(url("http://127.0.0.1:8080/auth")); },
         "http://127.0.0.1:8080/auth", nullptr},
        {"local service on localhost", [&] { SafeURL::openLocalService(url("http://localhost:9/a")); },
         "http://localhost:9/a", nullptr},
        {"local service on ::1", [&] { SafeURL::openLocalService(url("http://[::1]:9/a")); }, "http://[::1]:9/a", nullptr},
        {"local service elsewhere", [&] { SafeURL::openLocalService(url("http://example.com/a")); }, nullptr,
         "Blocked local service URL: http"},
        {"local service named like localhost", [&] { SafeURL::openLocalService(url("http://localhost.example.com/")); },
         nullptr, "Blocked local service URL: http"},
        {"local service file", [&] { SafeURL::openLocalService(url("file://localhost/etc/passwd")); }, nullptr,
         "Blocked local service URL: file"},
        {"app slack", [&] { SafeURL::openAppScheme(url("slack://open")); }, "slack://open", nullptr},
        {"app cursor", [&] { SafeURL::openAppScheme(url("cursor://x")); }, "cursor://x", nullptr},
        {"app claude", [&] { SafeURL::openAppScheme(url("claude://x")); }, "claude://x", nullptr},
        {"app msteams", [&] { SafeURL::openAppScheme(url("msteams://x")); }, "msteams://x", nullptr},
        {"app system settings, which nothing here opens", [&] { SafeURL::openSystemSettingsNotifications(); },
         "x-apple.systempreferences:com.apple.Notifications-Settings.extension",
         "No handler on this desktop for URL scheme: x-apple.systempreferences"},
        {"app https is not an app scheme", [&] { SafeURL::openAppScheme(url("https://example.com")); }, nullptr,
         "Blocked app URL with disallowed scheme: https"},
        {"app vscode", [&] { SafeURL::openAppScheme(url("vscode://x")); }, nullptr,
         "Blocked app URL with disallowed scheme: vscode"},
        {"app without scheme", [&] { SafeURL::openAppScheme(url("just-text")); }, nullptr,
         "Blocked app URL with disallowed scheme: nil"},
        {"teams app link", [&] { SafeURL::openTeamsChannel(url("msteams://teams/l/channel")); },
         "msteams://teams/l/channel", nullptr},
        {"teams web link", [&] { SafeURL::openTeamsChannel(url("https://teams.example.com/l/channel")); },
         "https://teams.example.com/l/channel", nullptr},
        {"teams without scheme goes to the web check", [&] { SafeURL::openTeamsChannel(url("teams/l")); }, nullptr,
         "Blocked web URL with non-https scheme: nil"},
        {"cursor link with handler",
         [&] { SafeURL::openCursorDeepLink(url("cursor://open?x=1"), url("https://cursor.example/x")); },
         "cursor://open?x=1", nullptr},
        {"cursor fallback for another scheme even with a handler",
         [&] { SafeURL::openCursorDeepLink(url("slack://open"), url("https://cursor.example/x")); },
         "https://cursor.example/x", nullptr},
        {"cursor fallback must itself be https",
         [&] { SafeURL::openCursorDeepLink(url("vscode://x"), url("http://cursor.example/x")); }, nullptr,
         "Blocked web URL with non-https scheme: http"},
    };
    for (const Case &c : cases) {
        test::FakeUrlOpener opener;
        // claude and msteams are left out, yet their rows expect an open without a log line:
        // openAppScheme goes by its allowed schemes. In this table a handler matters for the
        // choice between a cursor link and its fallback.
        opener.handledSchemes = {QStringLiteral("cursor"), QStringLiteral("slack")};
        // For this scheme the row expects both outcomes: the URL is recorded as opened, and one
        // line reports that no handler exists.
        opener.schemesWithoutOpener = {QStringLiteral("x-apple.systempreferences")};
        test::LogCapture log;
        c.call();
        if (c.expectedOpened) {
            // An assert, since first() must not be called on an empty list; a failure here ends
            // the test and skips the remaining rows.
            ASSERT_EQ(opener.opened.size(), 1) << c.name;
            EXPECT_EQ(opener.opened.first().toString(), QString::fromUtf8(c.expectedOpened)) << c.name;
        } else {
            EXPECT_TRUE(opener.opened.isEmpty()) << c.name;
        }
        const QStringList lines = log.messages(kCategory);
        if (c.expectedLog) {
            // Compares the whole list, so a second line in the category fails as much as a missing
            // one.
            EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.expectedLog)}) << c.name;
            // The texts alone do not show the level; this adds that the line was logged as info.
            EXPECT_TRUE(log.contains(kCategory, QtInfoMsg, QString::fromUtf8(c.expectedLog))) << c.name;
        } else {
            EXPECT_TRUE(lines.isEmpty()) << c.name << ": " << lines.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST(SafeURLTest, CursorLinkWithoutInstalledHandlerOpensTheFallback)
{
    // No handledSchemes are set, in contrast to the table above, where cursor has a handler and
    // such a link opens directly.
    test::FakeUrlOpener opener;
    SafeURL::openCursorDeepLink(QUrl(QStringLiteral("cursor://open")), QUrl(QStringLiteral("https://fallback.example")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://fallback.example")));
}

TEST(SafeURLTest, SlackChannelOpensTheAppOnlyWithTeamChannelAndHandler)
{
    const QString web = QStringLiteral("https://acme.slack.com/archives/C1?team=T1&channel=C1");
    struct Case {
        const char *name;
        QString url;
        bool slackInstalled;
        QString expected;
    };
    // An empty channel counts as missing and falls back to the web URL. With team given twice, T1
    // then T2, the link carries T1.
    const Case cases[] = {
        {"both and installed", web, true, QStringLiteral("slack://channel?team=T1&id=C1")},
        {"both, no app", web, false, web},
        {"team only", QStringLiteral("https://acme.slack.com/x?team=T1"), true, QStringLiteral("https://acme.slack.com/x?team=T1")},
        {"empty channel", QStringLiteral("https://acme.slack.com/x?team=T1&channel="), true,
         QStringLiteral("https://acme.slack.com/x?team=T1&channel=")},
        {"first item wins", QStringLiteral("https://acme.slack.com/x?team=T1&channel=C1&team=T2"), true,
         QStringLiteral("slack://channel?team=T1&id=C1")},
    };
    for (const Case &c : cases) {
        test::FakeUrlOpener opener;
        if (c.slackInstalled)
            opener.handledSchemes = {QStringLiteral("slack")};
        SafeURL::openSlackChannel(QUrl(c.url));
        ASSERT_EQ(opener.opened.size(), 1) << c.name;
        EXPECT_EQ(opener.opened.first().toString(), c.expected) << c.name;
    }
}

TEST(SafeURLTest, SlackValuesCannotInjectParameters)
{
    test::FakeUrlOpener opener;
    opener.handledSchemes = {QStringLiteral("slack")};
    QUrl web(QStringLiteral("https://acme.slack.com/archives/x"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("team"), QStringLiteral("T1%26id%3DEVIL"));       // "T1&id=EVIL" once decoded
    query.addQueryItem(QStringLiteral("channel"), QStringLiteral("C1%23frag%3Dx%20y")); // "C1#frag=x y"
    // QUrlQuery keeps %26 and %23 encoded, so the web URL still has just two items and no
    // fragment; the delimiters turn up only once the values are decoded.
    web.setQuery(query);
    SafeURL::openSlackChannel(web);

    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl link = opener.opened.first();
    EXPECT_EQ(link.scheme(), QStringLiteral("slack"));
    // A bare # from the channel value would end the query there and make the rest a fragment.
    EXPECT_TRUE(link.fragment().isEmpty());
    // Items are split at & before they are decoded, so an encoded & stays inside its value.
    // Written bare, it would make the link read team=T1&id=EVIL&id=..., which is three items with
    // the forged id ahead of the real one.
    const auto items = QUrlQuery(link).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2) << link.toString().toStdString();
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("team"), QStringLiteral("T1&id=EVIL")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("id"), QStringLiteral("C1#frag=x y")));
}

// The loopback check decides where secrets may travel over plain HTTP (the sign-in's token
// request, the telemetry endpoints, local service pages): only address literals of this machine
// pass, hosts merely named like one do not. Hosts as QUrl gives them (IPv6 without brackets),
// and addresses read through QUrl.
TEST(LoopbackHostTest, OnlyLiteralsOfThisMachineCount)
{
    // A host as QUrl gives it, or an address whose host QUrl reads.
    struct Case {
        const char *hostOrUrl;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.1", true},
        {"126.255.255.255", false},
        {"128.0.0.1", false},
        {"0.0.0.0", false},
        {"::", false},
        {"::2", false},
        {"::ffff:10.0.0.1", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"example.com", false},
        {"", false},
        {"http://localhost/", true},
        {"http://LocalHost:8080/", true},
        {"http://127.0.0.1/", true},
        {"http://127.255.3.4/", true},
        {"http://[::1]:9/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://[::]/", false},
        {"http://0.0.0.0/", false},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://example.com/", false},
        {"file:///etc/passwd", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.hostOrUrl);
        const QString host = text.contains(QStringLiteral("://")) ? QUrl(text, QUrl::StrictMode).host() : text;
        EXPECT_EQ(isLoopbackHost(host), c.loopback) << c.hostOrUrl;
    }
}
