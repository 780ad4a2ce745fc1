#pragma once

#include <QByteArray>
#include <QString>

namespace quellix {

// The token endpoint's answer as the app reads it: "access_token" only.
struct TokenResponse {
    QString accessToken; // "access_token"

    // Throws DecodeError (naming the key) when the body is not a JSON object with a string
    // "access_token".
    static TokenResponse fromJson(const QByteArray &body);
};

} // namespace quellix
