#include "utilities/logging/qt_message_routing.hpp"

#include <cstdlib>
#include <cstring>

#include "utilities/logging/logger.hpp"

namespace tsvo::logging {

namespace {

void route_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Logger(logger_name_for_qt_category(context.category)).log(level_for_qt_message(type), message);
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

QtMessageHandler install_qt_message_handler()
{
    return qInstallMessageHandler(route_qt_message);
}

Level level_for_qt_message(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Level::Debug;
    case QtInfoMsg:
        return Level::Info;
    case QtWarningMsg:
        return Level::Warning;
    case QtCriticalMsg:
        return Level::Error;
    case QtFatalMsg:
        return Level::Critical;
    }
    return Level::Warning;
}

QString logger_name_for_qt_category(const char* category)
{
    QString name = logger("qt").name();
    if (category != nullptr && *category != '\0' && std::strcmp(category, "default") != 0) {
        name += QLatin1Char('.') + QString::fromUtf8(category);
    }
    return name;
}

} // namespace tsvo::logging
