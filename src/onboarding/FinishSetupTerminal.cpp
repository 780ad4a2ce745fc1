#include "onboarding/FinishSetupTerminal.h"

namespace quellix {

namespace {

QCoro::Task<bool> notLaunched(QString, TerminalApp)
{
    co_return false;
}

FinishSetupLaunch &current()
{
    static FinishSetupLaunch launch = notLaunched;
    return launch;
}

} // namespace

FinishSetupLaunch FinishSetupTerminal::launcher()
{
    return current();
}

void FinishSetupTerminal::setLauncher(FinishSetupLaunch launch)
{
    current() = launch ? std::move(launch) : FinishSetupLaunch(notLaunched);
}

QString FinishSetupTerminal::singleQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace quellix
