/*
 * Creates the app model and logs that through the "cli" logger.
 */
#include "app/AppModel.h"

namespace quellix {

AppModel::AppModel(QObject *parent)
    : QObject(parent), m_log(LoggerFactory::logger(QStringLiteral("cli")))
{
    m_log.debug(QStringLiteral("AppModel initialized"));
}

} // namespace quellix
