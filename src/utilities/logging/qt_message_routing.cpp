/*
 * Feeds Qt's message stream into the program's loggers. Once installed, route_qt_message derives a
 * logger name from the message's category and a level from its type and category, then logs like
 * any other code.
 */
#include "utilities/logging/qt_message_routing.hpp"

#include <cstdlib>
#include <cstring>

#include "utilities/logging/logger.hpp"

namespace tsvo::logging {

namespace {

void route_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Logger(logger_name_for_qt_category(context.category)).log(level_for_qt_message(type, context.category), message);
    // The record is logged first, so a fatal message reaches the handlers before the process ends.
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
    // Reached by a type value outside the cases above; WARNING keeps such a message visible at the
    // INFO level.
    return Level::Warning;
}

Level level_for_qt_message(QtMsgType type, const char* category)
{
    const Level level = level_for_qt_message(type);
    // 13 is the length of "qt.multimedia", so this is a prefix test: a warning from
    // "qt.multimedia.ffmpeg" becomes DEBUG, which a top level of INFO then drops.
    const bool media_back_end = category != nullptr && std::strncmp(category, "qt.multimedia", 13) == 0;
    if (media_back_end && level == Level::Warning) {
        return Level::Debug;
    }
    return level;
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
