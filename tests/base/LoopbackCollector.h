#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace quellix::test {

// A telemetry service on 127.0.0.1: records every POST to /ingest and answers with
// `status` (200 unless a test changes it).
class LoopbackCollector {
public:
    struct Request {
        QByteArray authorization;
        QJsonObject body;
    };

    LoopbackCollector();

    // http://127.0.0.1:<port>/ingest, with `userInfo@` before the host when given.
    QString url(const QString &userInfo = {}) const;
    // Processes events until `count` requests arrived or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    QList<Request> requests;
    int status = 200;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

} // namespace quellix::test
