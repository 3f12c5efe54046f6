/*
 * Runs one program to its end and returns its standard output, blocking the calling thread
 * meanwhile. Starting, finishing, the kind of exit and the exit status are checked in that order,
 * and each failure throws, so a caller never receives the partial output of a failed run.
 */
#include "services/storage_devices/program_output.hpp"

#include <cerrno>

#include <QFileInfo>
#include <QProcess>

#include "core/errors.hpp"

namespace tsvo {

QByteArray program_output(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit)
{
    const QString command = (QStringList{program} + arguments).join(' ');
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that tries to read input sees its end at once instead of waiting until the limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // The limit applies to starting and to finishing separately, so a call can last longer than
    // one limit.
    if (!process.waitForStarted(static_cast<int>(limit.count()))) {
        const QFileInfo file(program);
        // The errno is worked out from the file itself: missing, not executable, or EIO for any
        // other cause.
        const int error_number = !file.exists() ? ENOENT : !file.isExecutable() ? EACCES : EIO;
        throw OsError(error_number,
                      QStringLiteral("Cannot run %1: %2").arg(program, process.errorString()).toStdString(),
                      program.toStdString());
    }
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        // Waits without a limit for the killed process to end, so that the QProcess is not
        // destroyed while it still runs.
        process.waitForFinished(-1);
        throw FileVexoError(QStringLiteral("%1 did not finish within %2 seconds and was stopped.")
                                .arg(command)
                                .arg(static_cast<double>(limit.count()) / 1000.0));
    }
    const QByteArray output = process.readAllStandardOutput();
    // Tested before the exit code, which means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit) {
        throw FileVexoError(QStringLiteral("%1 was ended before it finished.").arg(command));
    }
    if (process.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        throw FileVexoError(QStringLiteral("%1 failed with exit status %2%3")
                                .arg(command)
                                .arg(process.exitCode())
                                .arg(detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
    }
    return output;
}

} // namespace tsvo
