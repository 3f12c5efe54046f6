#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include "support/temp_dir.hpp"

namespace tsvo::testing {

// The real tsvo program built beside the tests, for behaviour that needs
// separate processes (locks, kills). Its application log goes to a
// temporary folder, never beside the programs.
inline QString tsvo_program()
{
    return QStringLiteral(TSVO_BINARY_DIR) + "/tsvo";
}

inline QProcessEnvironment tsvo_environment()
{
    static const TempDir logs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSIVAR_FILE_VEXO_LOG_DIR", QString::fromStdString(logs.path().string()));
    return environment;
}

// Starts `program arguments...` (tsvo by default) with that environment.
inline std::unique_ptr<QProcess> start_process(const QStringList& arguments, const QString& program = tsvo_program())
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(tsvo_environment());
    process->start(program, arguments);
    process->waitForStarted();
    return process;
}

} // namespace tsvo::testing
