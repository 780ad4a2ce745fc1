/*
 * Runs a small HTTP server inside the test process that stores each POST to /ingest and answers
 * with a status the test can choose.
 */
#include "LoopbackCollector.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QtTest/QTest>

namespace quellix::test {

LoopbackCollector::LoopbackCollector()
{
    m_server.route(QStringLiteral("/ingest"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest &r) {
        requests.append({r.value("Authorization"), QJsonDocument::fromJson(r.body()).object()});
        // The status is read for each reply, so a test can change it between requests.
        return QHttpServerResponse(QHttpServerResponder::StatusCode(status));
    });
    // Port 0 lets the system pick a free port, which url() then reports.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackCollector::url(const QString &userInfo) const
{
    const QString prefix = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
    return QStringLiteral("http://") + prefix + QStringLiteral("127.0.0.1:%1/ingest").arg(m_port);
}

bool LoopbackCollector::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return requests.size() >= count; }, timeoutMs);
}

} // namespace quellix::test
