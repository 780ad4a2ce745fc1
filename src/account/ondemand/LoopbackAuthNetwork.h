#pragma once

#include "account/AuthNetwork.h"

class QNetworkAccessManager;

namespace quellix {

// The sign-in's network side on Qt's network stack: LoopbackCallbackServer for the callbacks,
// a QNetworkAccessManager for the token requests.
class LoopbackAuthNetwork final : public AuthNetwork {
public:
    // `network`: the QNetworkAccessManager to send through (none: one of its own).
    explicit LoopbackAuthNetwork(QObject *network, QObject *parent = nullptr);

    AuthCallbackServer *makeCallbackServer(AuthCallbackServer::Settings settings, AuthCallbackServer::Handler handler,
                                           QObject *parent) override;
    QCoro::Task<AuthTokenReply> postForm(QUrl url, QByteArray body, std::chrono::milliseconds timeout) override;

private:
    QNetworkAccessManager *m_network;
};

} // namespace quellix
