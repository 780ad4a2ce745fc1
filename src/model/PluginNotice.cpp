/*
 * Decodes a notice object and maps its level between string and enum value. The spellings in
 * fromRawValue() and rawValue() mirror each other, so a new level needs an entry in both.
 */
#include "model/PluginNotice.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

std::optional<PluginNotice::NoticeType> PluginNotice::NoticeType::fromRawValue(QStringView raw)
{
    if (raw == u"info")
        return NoticeType(info);
    if (raw == u"warning")
        return NoticeType(warning);
    if (raw == u"error")
        return NoticeType(error);
    return std::nullopt;
}

QString PluginNotice::NoticeType::rawValue() const
{
    switch (m_value) {
    case info: return QStringLiteral("info");
    case warning: return QStringLiteral("warning");
    case error: return QStringLiteral("error");
    }
    return QString();
}

PluginNotice::NoticeType PluginNotice::NoticeType::fromJson(const json::Value &v, const QString &path)
{
    const QString raw = json::Decoder<QString>::decode(v, path);
    const auto type = fromRawValue(raw);
    if (!type)
        throw DecodeError(path, QStringLiteral("\"%1\" is not a notice type").arg(raw));
    return *type;
}

PluginNotice PluginNotice::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    PluginNotice n;
    n.key = r.required<QString>("key"_L1);
    n.type = r.required<NoticeType>("type"_L1);
    // Read before "short_name", though the struct declares `shortName` first; filling the members
    // by name keeps the two strings from being swapped, as a positional initializer in this order
    // would do.
    n.description = r.required<QString>("description"_L1);
    n.shortName = r.required<QString>("short_name"_L1);
    return n;
}

} // namespace quellix
