#pragma once

#include <QString>

#include <atomic>

// Seams for tests only. Production code never calls these; the test support library
// points them at temporary folders before any test runs.
namespace quellix::testing {

// Makes HomeDirectory::real() return `path` (empty restores the user database lookup).
void overrideHomeDirectory(const QString &path);
// How many times HomeDirectory::real() asked the user database.
extern std::atomic<int> userDatabaseLookupCount;

// Makes every preferences access use the INI file at `path` (empty restores the default).
void overrideSettingsFile(const QString &path);

// Forgets the base address that Constants read from "QUELLIX_DESKTOP_ENDPOINT", so that the
// next use reads the environment again.
void resetBaseEndpoint();

} // namespace quellix::testing

#include <memory>

namespace quellix {
class AnalyticsSink;
class CrashReporterSink;
namespace testing {
// Replaces the logging facade's analytics and crash-reporter sinks (nullptr turns one off)
// and resets the user id to "unknown-user".
void installLoggerSinks(std::shared_ptr<AnalyticsSink> analytics, std::shared_ptr<CrashReporterSink> crash);
} // namespace testing
} // namespace quellix
