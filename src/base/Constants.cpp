/*
 * Supplies the app's paths, web addresses, colours and lookup tables. The addresses share
 * baseEndpoint(), which reads the environment once and keeps the result behind a mutex, so a later
 * change of the variable has no effect until the test hook clears the cache. The install paths and
 * the slug in incident links are worked out on each call instead.
 */
#include "base/Constants.h"

#include "base/HomeDirectory.h"
#include "base/ProfileIdentity.h"
#include "base/testing/TestSeams.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {
// The service's web origin, used when "QUELLIX_DESKTOP_ENDPOINT" is not in the environment.
constexpr auto kDefaultEndpoint = "https://app.quellix.com"_L1;
constexpr char kEndpointVariable[] = "QUELLIX_DESKTOP_ENDPOINT";

// A function-local static is built at first use, so callers that run during static initialisation
// of other files find it ready.
QMutex &endpointMutex()
{
    static QMutex m;
    return m;
}
// The optional keeps "not read yet" apart from "read and empty"; with a plain string, an empty
// endpoint would be read again on each call.
std::optional<QString> &cachedEndpoint()
{
    static std::optional<QString> endpoint;
    return endpoint;
}

QString baseEndpoint()
{
    QMutexLocker lock(&endpointMutex());
    std::optional<QString> &endpoint = cachedEndpoint();
    if (!endpoint) {
        endpoint = qEnvironmentVariableIsSet(kEndpointVariable) ? qEnvironmentVariable(kEndpointVariable)
                                                                 : QString(kDefaultEndpoint);
    }
    // The copy is made while the lock is held; a reference could be left dangling by
    // resetBaseEndpoint().
    return *endpoint;
}
} // namespace

namespace testing {
// The next address built reads the environment anew; strings handed out earlier keep the old base.
void resetBaseEndpoint()
{
    QMutexLocker lock(&endpointMutex());
    cachedEndpoint().reset();
}
} // namespace testing

namespace Constants {

// Built from the home folder on each read (the home folder is fixed for the process in
// production; tests point it elsewhere).
QString CLI::installDirectory()
{
    return QDir(HomeDirectory::real()).filePath(u".quellix"_s);
}

QString CLI::installPath()
{
    // Repeats the folder name from installDirectory(), so the two have to change together.
    return QDir(HomeDirectory::real()).filePath(u".quellix/quellix"_s);
}

QString URL::apiEndpoint()
{
    return baseEndpoint();
}

QString URL::authEndpoint()
{
    return baseEndpoint() + "/auth/plugin/authorize"_L1;
}

QString URL::tokenEndpoint()
{
    return baseEndpoint() + "/auth/plugin/token"_L1;
}

QString URL::incidentDashboardURL(const QString &id)
{
    const auto identity = ProfileIdentity::readIdentity();
    const QString slug = identity ? identity->organisationSlug : u"~"_s;
    // Slug "acme" and id "42" give base + "/acme/incidents/42"; without an identity it is base +
    // "/~/incidents/42".
    return baseEndpoint() + u'/' + slug + "/incidents/"_L1 + id;
}

QColor Colors::islandBackground()
{
    return QColor(Qt::black);
}

QColor Colors::escalationAccent()
{
    // The 8-bit colour 110, 26, 7 written as fractions: 110 / 255 is about 0.431.
    return QColor::fromRgbF(110.0f / 255.0f, 26.0f / 255.0f, 7.0f / 255.0f, 1.0f);
}

QColor Onboarding::backgroundColor()
{
    // In 8-bit terms about 248, 245, 240: 0.973 * 255 is 248.1.
    return QColor::fromRgbF(0.973f, 0.961f, 0.941f, 1.0f);
}

QColor Onboarding::inactiveIndicatorColor()
{
    return QColor::fromRgbF(0.894f, 0.851f, 0.784f, 1.0f);
}

QColor Onboarding::buttonShadowColor()
{
    return QColor::fromRgbF(0.09f, 0.09f, 0.09f, 0.06f);
}

QLinearGradient Onboarding::iconGradient()
{
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    // In this mode 0 to 1 spans the height of the filled shape. Without it the gradient would end
    // after one unit and the rest would be solid in the last colour.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, QColor::fromRgbF(1.0f, 144.0f / 255.0f, 85.0f / 255.0f, 1.0f));
    gradient.setColorAt(1.0, QColor::fromRgbF(1.0f, 82.0f / 255.0f, 45.0f / 255.0f, 1.0f));
    return gradient;
}

QStringList Incidents::defaultStatusFilter()
{
    return {u"active"_s, u"triage"_s, u"paused"_s};
}

const QHash<QString, QString> &alertSourceLabels()
{
    // Built on the first call and shared from then on, so the returned reference stays valid.
    // Labels are not unique: "http" and "http_custom" both give "HTTP", so a label cannot be
    // mapped back to one type.
    static const QHash<QString, QString> labels{
        {u"alertmanager"_s, u"Prometheus Alertmanager"_s},
        {u"app_optics"_s, u"AppOptics"_s},
        {u"azure_monitor"_s, u"Azure Monitor"_s},
        {u"bugsnag"_s, u"BugSnag"_s},
        {u"checkly"_s, u"Checkly"_s},
        {u"chronosphere"_s, u"Chronosphere"_s},
        {u"cloudwatch"_s, u"CloudWatch"_s},
        {u"cloudflare"_s, u"Cloudflare"_s},
        {u"coralogix"_s, u"Coralogix"_s},
        {u"cronitor"_s, u"Cronitor"_s},
        {u"crowdstrike_falcon"_s, u"Crowdstrike Falcon"_s},
        {u"datadog"_s, u"Datadog"_s},
        {u"dynatrace"_s, u"Dynatrace"_s},
        {u"elasticsearch"_s, u"Elastic"_s},
        {u"email"_s, u"Email"_s},
        {u"expel"_s, u"Expel"_s},
        {u"github_issue"_s, u"GitHub issue"_s},
        {u"google_cloud"_s, u"Google Cloud"_s},
        {u"grafana"_s, u"Grafana"_s},
        {u"http"_s, u"HTTP"_s},
        {u"http_custom"_s, u"HTTP"_s},
        {u"honeycomb"_s, u"Honeycomb"_s},
        {u"incoming_calls"_s, u"Incoming calls"_s},
        {u"jira"_s, u"Jira/ITSM"_s},
        {u"jsm"_s, u"Jira Service Management"_s},
        {u"monte_carlo"_s, u"Monte Carlo"_s},
        {u"nagios"_s, u"Nagios"_s},
        {u"new_relic"_s, u"NewRelic"_s},
        {u"opsgenie"_s, u"Opsgenie"_s},
        {u"pager_duty"_s, u"PagerDuty"_s},
        {u"panther"_s, u"Panther"_s},
        {u"pingdom"_s, u"Pingdom"_s},
        {u"prtg"_s, u"PRTG"_s},
        {u"runscope"_s, u"Runscope"_s},
        {u"sentry"_s, u"Sentry issues"_s},
        {u"sentry_metric"_s, u"Sentry metrics"_s},
        {u"sns"_s, u"SNS"_s},
        {u"splunk"_s, u"Splunk"_s},
        {u"status_cake"_s, u"StatusCake"_s},
        {u"status_page_views"_s, u"Status Page Views"_s},
        {u"sumo_logic"_s, u"Sumo Logic"_s},
        {u"uptime"_s, u"Uptime"_s},
        {u"vercel"_s, u"Vercel"_s},
        {u"zendesk"_s, u"Zendesk"_s},
    };
    return labels;
}

} // namespace Constants
} // namespace quellix
