#pragma once

// Encoding of the records back into JSON under the keys they decode from; optional members
// are written only when present. The app never sends records anywhere; the encoders keep
// the records whole (round trips in tests, generated documents in benchmarks).
// Qt's JSON objects keep their keys sorted, so the written key order is alphabetical.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace quellix::json {

template <typename T, typename = void>
struct Encoder {
    static QJsonValue encode(const T &v) { return v.toJson(); }
};
template <>
struct Encoder<QString> {
    static QJsonValue encode(const QString &v) { return QJsonValue(v); }
};
template <>
struct Encoder<bool> {
    static QJsonValue encode(bool v) { return QJsonValue(v); }
};
template <>
struct Encoder<qint64> {
    static QJsonValue encode(qint64 v) { return QJsonValue(v); }
};
template <>
struct Encoder<double> {
    static QJsonValue encode(double v) { return QJsonValue(v); }
};
template <typename T>
struct Encoder<QList<T>> {
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray out;
        for (const T &e : list)
            out.append(Encoder<T>::encode(e));
        return out;
    }
};
template <typename T>
struct Encoder<QMap<QString, T>> {
    static QJsonValue encode(const QMap<QString, T> &map)
    {
        QJsonObject out;
        for (auto it = map.begin(); it != map.end(); ++it)
            out.insert(it.key(), Encoder<T>::encode(it.value()));
        return out;
    }
};

template <typename T>
QJsonValue encode(const T &v)
{
    return Encoder<T>::encode(v);
}

// Builds one JSON object member by member.
class ObjectWriter {
public:
    template <typename T>
    ObjectWriter &put(QLatin1StringView key, const T &value)
    {
        m_object.insert(key, Encoder<T>::encode(value));
        return *this;
    }
    template <typename T>
    ObjectWriter &put(QLatin1StringView key, const std::optional<T> &value)
    {
        if (value)
            m_object.insert(key, Encoder<T>::encode(*value));
        return *this;
    }
    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace quellix::json
