#pragma once

// Doubles of the notification roles and a logging fixture shared by the state tests.

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
#include "core/CoreTestSupport.h"
#include "state/NotificationCoordinatorDelegate.h"
#include "state/NotificationObserver.h"
#include "state/NotificationPresenter.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace quellix::test {

// Every call as one line of text ("show esc-1", "event ev-2", "clear esc-1", ...), in order,
// written to a log the test can share between doubles.
using CallLog = std::shared_ptr<QStringList>;

// A delegate that holds the escalation it is shown until it is cleared, like a handler.
class RecordingDelegate final : public NotificationCoordinatorDelegate {
public:
    RecordingDelegate(QString name, CallLog log) : m_name(std::move(name)), m_log(std::move(log)) {}

    void showEscalationPrompt(const Escalation &e) override
    {
        m_log->append(m_name + QStringLiteral(" show ") + e.id);
        active = e.id;
    }
    void showEventNotification(const Incident &, const Event &event) override
    {
        m_log->append(m_name + QStringLiteral(" event ") + event.id);
    }
    void clearEscalation(const QString &id) override
    {
        m_log->append(m_name + QStringLiteral(" clear ") + id);
        if (active == id)
            active.reset();
    }
    bool isShowingEscalationPrompt() const override { return active.has_value(); }
    bool appearsCollapsed() const override { return collapsed; }

    std::optional<QString> active;
    bool collapsed = true;

private:
    QString m_name;
    CallLog m_log;
};

class RecordingObserver final : public NotificationObserver {
public:
    RecordingObserver(QString name, CallLog log) : m_name(std::move(name)), m_log(std::move(log)) {}
    void escalationPresented(const Escalation &e) override { m_log->append(m_name + QStringLiteral(" presented ") + e.id); }
    void eventPresented(const Incident &, const Event &event) override
    {
        m_log->append(m_name + QStringLiteral(" event ") + event.id);
    }
    void escalationCleared(const QString &id) override { m_log->append(m_name + QStringLiteral(" cleared ") + id); }

private:
    QString m_name;
    CallLog m_log;
};

// A surface that shows one page at a time: the prompt it was given last stays on screen until
// it closes or shows something else.
class RecordingPresenter final : public NotificationPresenter {
public:
    explicit RecordingPresenter(CallLog log) : m_log(std::move(log)) {}
    bool appearsCollapsed() const override { return collapsed; }
    bool isPresentingEscalation(const QString &id) const override { return onScreen == id; }
    void presentEscalation(const Escalation &e) override
    {
        m_log->append(QStringLiteral("present ") + e.id);
        onScreen = e.id;
    }
    void presentEventNotification(const Incident &, const Event &event) override
    {
        m_log->append(QStringLiteral("present event ") + event.id);
        onScreen.reset();
    }
    void transitionToIncidentDetail(const Incident &incident) override
    {
        m_log->append(QStringLiteral("detail ") + incident.id);
        onScreen.reset();
    }
    void onNotificationDismissed() override
    {
        m_log->append(QStringLiteral("dismissed"));
        onScreen.reset();
    }

    bool collapsed = true;
    std::optional<QString> onScreen; // the escalation whose prompt is shown

private:
    CallLog m_log;
};

// Records analytics events by name, with their properties.
class TrackedEvents final : public AnalyticsSink {
public:
    QList<QVariantMap> events;
    void track(const QString &, const QVariantMap &properties) override { events.append(properties); }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    QStringList names() const
    {
        QStringList out;
        for (const auto &e : events)
            out.append(e.value(QStringLiteral("event_name")).toString());
        return out;
    }
};

// Installs an analytics recorder and a breadcrumb recorder (debug lines land only there).
class LoggingFixture : public ::testing::Test {
protected:
    void SetUp() override { quellix::testing::installLoggerSinks(analytics, breadcrumbs); }
    void TearDown() override { quellix::testing::installLoggerSinks(nullptr, nullptr); }

    std::shared_ptr<TrackedEvents> analytics = std::make_shared<TrackedEvents>();
    std::shared_ptr<LogRecorder> breadcrumbs = std::make_shared<LogRecorder>();
};

inline Incident makeIncident(const QString &id, const QString &reference = QStringLiteral("INC-7"),
                             const QString &name = QStringLiteral("Checkout is down"))
{
    Incident incident;
    incident.id = id;
    incident.reference = reference;
    incident.name = name;
    return incident;
}

inline Escalation makeEscalation(const QString &id)
{
    Escalation e;
    e.id = id;
    e.title = QStringLiteral("Escalation ") + id;
    return e;
}

inline Event makeEvent(const QString &id, EventType type = EventType::unknown)
{
    Event event;
    event.id = id;
    event.type = type;
    return event;
}

} // namespace quellix::test
