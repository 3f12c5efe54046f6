#pragma once

#include <QProcess>

#include <memory>

namespace tsvo::testing {

// The real tsvo program built beside the tests, for behaviour that needs
// separate processes (locks, kills). It inherits the test program's
// application state folder, so it never writes beside the programs.
inline QString tsvo_program()
{
    return QStringLiteral(TSVO_BINARY_DIR) + "/tsvo";
}

// Starts `program arguments...` (tsvo by default).
inline std::unique_ptr<QProcess> start_process(const QStringList& arguments, const QString& program = tsvo_program())
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    process->waitForStarted();
    return process;
}

} // namespace tsvo::testing
