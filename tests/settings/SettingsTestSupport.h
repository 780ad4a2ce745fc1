#pragma once

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
#include "platform/LoginItem.h"

#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

namespace quellix::test {

// Records the analytics events sent through the logging facade while it lives.
class TrackedEvents final : public AnalyticsSink {
public:
    void track(const QString &, const QVariantMap &properties) override
    {
        tracked.append({properties.value(QStringLiteral("event_name")).toString(), properties});
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    QStringList names() const
    {
        QStringList out;
        for (const auto &event : tracked)
            out << event.first;
        return out;
    }
    // A property of the last event named `name` (invalid when there is none).
    QVariant property(const QString &name, const QString &key) const
    {
        for (auto it = tracked.crbegin(); it != tracked.crend(); ++it) {
            if (it->first == name)
                return it->second.value(key);
        }
        return {};
    }
    QList<std::pair<QString, QVariantMap>> tracked;
};

class ScopedTracking {
public:
    ScopedTracking() : sink(std::make_shared<TrackedEvents>()) { quellix::testing::installLoggerSinks(sink, nullptr); }
    ~ScopedTracking() { quellix::testing::installLoggerSinks(nullptr, nullptr); }
    TrackedEvents *operator->() const { return sink.get(); }
    std::shared_ptr<TrackedEvents> sink;
};

// A login item whose state the test sets (the system's answer) and the app's writes change.
class FakeLoginItem final : public platform::LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<QString> registerItem() override
    {
        enabled = true;
        ++registers;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        enabled = false;
        ++unregisters;
        return std::nullopt;
    }
    bool enabled = false;
    int registers = 0;
    int unregisters = 0;
};

} // namespace quellix::test
