#pragma once

#include "base/JsonPoster.h"

#include <QHash>
#include <QNetworkAccessManager>

class QNetworkReply;

namespace quellix {

// The JSON poster on Qt's network stack: one access manager per poster, made with it.
class NetworkJsonPoster final : public JsonPoster {
public:
    NetworkJsonPoster();
    ~NetworkJsonPoster() override;

    Id post(const JsonPost &post, Done done) override;
    void abort(Id id) override;

private:
    struct Pending {
        QNetworkReply *reply;
        QMetaObject::Connection finished;
    };
    // Stops `pending` without calling back and lets the reply go.
    static void drop(const Pending &pending);

    QNetworkAccessManager m_network;
    QHash<Id, Pending> m_pending;
    Id m_lastId = 0;
};

} // namespace quellix
