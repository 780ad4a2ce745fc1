/*
 * Loads JSON fixtures, parses them and derives variants with one value replaced or removed.
 * Problems with fixtures or paths are recorded as non-fatal test failures, while text that does
 * not parse throws DecodeError. Edits work on copies, leaving the value passed in as it was.
 */
#include "support/JsonFixtures.h"

#include "model/JsonDecode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <gtest/gtest.h>

namespace quellix::test {

QJsonValue parseJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    // Qt's parser takes an object or an array as it stands. Anything else (null, a string, a
    // number) is parsed inside an array, since Qt refuses a bare scalar at the top level.
    const QByteArrayView trimmed = QByteArrayView(bytes).trimmed();
    const bool container = !trimmed.isEmpty() && (trimmed.front() == '{' || trimmed.front() == '[');
    QByteArray wrapped;
    if (!container) {
        wrapped.reserve(bytes.size() + 2);
        wrapped.append('[').append(bytes).append(']');
    }
    // For example, `null` is parsed as `[null]` and its element 0 returned.
    const QJsonDocument doc = QJsonDocument::fromJson(container ? bytes : wrapped, &error);
    if (error.error == QJsonParseError::NoError) {
        if (container)
            return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        // The size check rejects input that only became valid through the wrapping: `1, 2` turns
        // into an array of two, and empty input into an array of none.
        if (doc.isArray() && doc.array().size() == 1)
            return doc.array().at(0);
    }
    // The added bracket shifts offsets by one, so it is subtracted again for wrapped input, never
    // going below 0.
    const QString reason = error.error != QJsonParseError::NoError
        ? QStringLiteral("malformed JSON (%1 at offset %2)")
              .arg(error.errorString())
              .arg(container ? error.offset : std::max(0, error.offset - 1))
        : QStringLiteral("expected exactly one JSON value");
    throw DecodeError(QStringLiteral("$"), reason);
}

namespace {
QString fixturesDir()
{
    return QString::fromUtf8(QUELLIX_TEST_FIXTURES_DIR);
}

// Descends one segment per call and rebuilds each level on the way back. In {"items":[{"id":1}]},
// the path items/0/id goes through the object, element 0 and then the member. A number is an index
// only where the node is an array; in an object it is a member name. No replacement means removal.
QJsonValue replaceAt(const QJsonValue &node, QStringList segments, const std::optional<QJsonValue> &replacement)
{
    const QString head = segments.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        bool ok = false;
        const qsizetype index = head.toLongLong(&ok);
        if (!ok || index < 0 || index >= array.size()) {
            ADD_FAILURE() << "no array element " << head.toStdString();
            return node;
        }
        if (segments.isEmpty()) {
            if (replacement)
                array.replace(index, *replacement);
            else
                array.removeAt(index);
        } else {
            array.replace(index, replaceAt(array.at(index), segments, replacement));
        }
        return array;
    }
    QJsonObject object = node.toObject();
    // The last member need not exist, so this can also add one.
    if (segments.isEmpty()) {
        if (replacement)
            object.insert(head, *replacement);
        else
            object.remove(head);
    } else {
        // The failure does not stop the descent: the missing member is treated as an empty object
        // and created.
        if (!object.contains(head))
            ADD_FAILURE() << "no member " << head.toStdString();
        object.insert(head, replaceAt(object.value(head), segments, replacement));
    }
    return object;
}
} // namespace

QByteArray readFixture(const QString &relativePath)
{
    QFile file(fixturesDir() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

// An unreadable file records a failure and then also throws, because parseJson() rejects the empty
// bytes.
QJsonValue fixtureJson(const QString &relativePath)
{
    return test::parseJson(readFixture(relativePath));
}

QJsonValue withValueAt(const QJsonValue &root, const QString &path, const std::optional<QJsonValue> &replacement)
{
    return replaceAt(root, path.split(QLatin1Char('/')), replacement);
}

QByteArray compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Anything but an array is written as an object, so a scalar comes out as {}.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace quellix::test
