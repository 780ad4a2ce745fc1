#include "base/AppInfo.h"

namespace quellix {

std::shared_ptr<AnalyticsSink> makeAnalyticsSink(const AppInfo &)
{
    return nullptr;
}

std::shared_ptr<CrashReporterSink> makeCrashReporterSink(const AppInfo &, const QString &)
{
    return nullptr;
}

} // namespace quellix
