#pragma once

#include "model/JsonDecode.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace quellix::test {

// Parses any JSON text into Qt's classes, including a bare scalar (Qt refuses those at the
// top level). Throws DecodeError with path "$" on malformed input.
QJsonValue parseJson(const QByteArray &bytes);

// The bytes of a file under tests/fixtures/ (fails the test when it cannot be read).
QByteArray readFixture(const QString &relativePath);
// A fixture parsed as JSON.
QJsonValue fixtureJson(const QString &relativePath);

// `root` with the value at `path` replaced, or removed when `replacement` is none.
// Path segments are object keys or array indexes, separated by "/": "incident_status/rank",
// "incident_role_assignments/1/role". The parents must exist.
QJsonValue withValueAt(const QJsonValue &root, const QString &path, const std::optional<QJsonValue> &replacement);

// Compact JSON text of a value (objects and arrays).
QByteArray compactJson(const QJsonValue &value);

// The key path where decoding `v` as T fails, or "<decoded>" when it decodes.
template <typename T>
QString failurePathOf(const QJsonValue &v)
{
    try {
        json::decodeValue<T>(v);
    } catch (const DecodeError &e) {
        return e.path();
    }
    return QStringLiteral("<decoded>");
}

} // namespace quellix::test
