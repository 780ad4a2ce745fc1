// The on-demand module's entry for avatar pictures: the download itself. The loader decodes
// what arrives (design/Avatar.cpp).
#include "design/Avatar.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// Downloads `url` and calls `done` on the calling (main) thread with the body, or with nothing
// when the transfer failed, ended anywhere but on https, or grew beyond `maxBytes`.
extern "C" void quellix_ondemand_downloadAvatar(const QUrl &url, qint64 maxBytes,
                                                std::function<void(const QByteArray &)> done)
{
    static QNetworkAccessManager *network = new QNetworkAccessManager(&quellix::AvatarLoader::instance());
    QNetworkRequest request(url);
    // Never follow a redirect to anything but https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    QNetworkReply *reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, maxBytes, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || reply->url().scheme() != QLatin1String("https"))
            done(QByteArray());
        else
            done(reply->read(maxBytes));
    });
}
