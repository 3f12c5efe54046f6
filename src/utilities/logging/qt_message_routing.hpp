#pragma once

#include <QString>
#include <QtGlobal>

#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// Sends Qt's own messages to the program's loggers. Returns the handler
// that was installed before.
QtMessageHandler install_qt_message_handler();

// QtDebugMsg → DEBUG, QtInfoMsg → INFO, QtWarningMsg → WARNING,
// QtCriticalMsg → ERROR, QtFatalMsg → CRITICAL.
Level level_for_qt_message(QtMsgType type);

// The level a message of this category is logged at. The media back end
// warns about every missing sound server or device on an ordinary machine;
// its warnings ("qt.multimedia…" categories) are kept at DEBUG. Errors
// stay errors.
Level level_for_qt_message(QtMsgType type, const char* category);

// "tessivar_file_vexo.qt", or "tessivar_file_vexo.qt.<category>" for a
// category other than "default".
QString logger_name_for_qt_category(const char* category);

} // namespace tsvo::logging
