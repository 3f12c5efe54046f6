#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace tsvo {

// Base of every failure an operator is meant to read. The message is a
// complete sentence shown unchanged.
class FileVexoError : public std::runtime_error {
public:
    explicit FileVexoError(const std::string& message) : std::runtime_error(message) {}
    explicit FileVexoError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit FileVexoError(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};

// A folder is not a usable project, or creation input is bad.
class ProjectValidationError : public FileVexoError {
public:
    using FileVexoError::FileVexoError;
};

// Refused before it could overwrite, leave the project, touch .tsvo or destroy data.
class UnsafeFileOperationError : public FileVexoError {
public:
    using FileVexoError::FileVexoError;
};

// A long operation stopped at a safe point after the operator cancelled it.
class OperationCancelled : public FileVexoError {
public:
    using FileVexoError::FileVexoError;
};

// An operating-system call failed. Keeps the errno value and the path
// concerned; the message is either the system's own text or a sentence
// given by the caller.
class OsError : public std::runtime_error {
public:
    OsError(int error_number, const std::string& message, const std::string& path = {})
        : std::runtime_error(message), error_number_(error_number), path_(path)
    {
    }

    int error_number() const { return error_number_; }
    const std::string& path() const { return path_; }

    // The conventional "[Errno N] strerror: 'path'" style text for a failed call.
    static OsError from_errno(int error_number, const std::string& path = {});

private:
    int error_number_;
    std::string path_;
};

} // namespace tsvo
