#include "model/CheckAppStateResult.h"

#include "model/JsonDecode.h"

namespace quellix {

CheckAppStateResult CheckAppStateResult::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    CheckAppStateResult out;
    out.lastEventAt = r.optional<QString>(QStringLiteral("last_event_at"));
    out.state = r.optional<QString>(QStringLiteral("state"));
    return out;
}

} // namespace quellix
