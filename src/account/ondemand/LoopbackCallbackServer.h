#pragma once

#include "account/AuthNetwork.h"

#include <QHostAddress>
#include <QPointer>

#include <memory>

class QHttpServer;

namespace quellix {

// The sign-in's callback server (AuthCallbackServer) on QHttpServer, with listeners of its own
// that guard every connection before the HTTP server reads it.
class LoopbackCallbackServer final : public AuthCallbackServer {
public:
    LoopbackCallbackServer(Settings settings, Handler handler, QObject *parent = nullptr);
    ~LoopbackCallbackServer() override;

    std::optional<quint16> listen() override;
    QStringList listeningAddresses() const override;
    void stop() override;

    // Connections open now.
    int openConnections() const;

private:
    class Listener;
    class Connections;
    bool listenOn(const QHostAddress &address, quint16 port);

    Settings m_settings;
    QHttpServer *m_http = nullptr;
    std::unique_ptr<Connections> m_connections;
    QList<QPointer<Listener>> m_listeners;
};

} // namespace quellix
