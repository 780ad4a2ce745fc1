#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// A server notice for the app, identified by its key.
struct PluginNotice {
    // The notice's level; matched exactly and case-sensitively.
    class NoticeType {
    public:
        enum Value : quint8 { info, warning, error };
        constexpr NoticeType(Value value) : m_value(value) {}
        constexpr operator Value() const { return m_value; }

        static std::optional<NoticeType> fromRawValue(QStringView raw);
        QString rawValue() const;
        // Fails on any string but the three raw values, and on anything that is not a string.
        static NoticeType fromJson(const json::Value &v, const QString &path);

    private:
        Value m_value;
    };

    QString key;          // "key": what the notice is about
    NoticeType type = NoticeType::info;  // "type"
    QString shortName;    // "short_name"
    QString description;  // "description"

    const QString &id() const { return key; }
    bool operator==(const PluginNotice &) const = default;
    static PluginNotice fromJson(const json::Value &v, const QString &path);
};

inline size_t qHash(PluginNotice::NoticeType type, size_t seed = 0)
{
    return ::qHash(type.rawValue(), seed);
}

} // namespace quellix
