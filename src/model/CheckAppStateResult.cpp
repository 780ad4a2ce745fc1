/*
 * Decodes the change marker with both keys optional and keeps the state as raw text, so an
 * unrecognised state does not fail here and becomes none only in markerState().
 */
#include "model/CheckAppStateResult.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

CheckAppStateResult CheckAppStateResult::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    CheckAppStateResult out;
    out.lastEventAt = r.optional<QString>("last_event_at"_L1);
    out.state = r.optional<QString>("state"_L1);
    return out;
}

} // namespace quellix
