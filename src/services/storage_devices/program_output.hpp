#pragma once

#include <chrono>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tsvo {

// Runs a program with an argument list (no shell in between) and returns
// what it printed on standard output. A program that cannot be started is
// an OsError; one that exits with a failure status, is ended by a signal or
// runs past `limit` (it is killed then) is a FileVexoError naming it.
QByteArray program_output(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds limit = std::chrono::seconds(15));

} // namespace tsvo
