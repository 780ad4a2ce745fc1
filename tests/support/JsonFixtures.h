#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace quellix::test {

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

} // namespace quellix::test
