#pragma once

#include <QProcess>

#include <memory>
#include <string>

#include <gtest/gtest.h>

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

// How a started tsvo ended.
struct Exit {
    int status = -1;
    std::string out;
    std::string err;
};

// Waits for the process (three minutes at most, then it counts as a
// failure and is killed) and gives its exit status and output.
inline Exit finish(QProcess& process)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(180000)) {
        ADD_FAILURE() << "tsvo " << process.arguments().join(' ').toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

} // namespace tsvo::testing
