#pragma once

#include <filesystem>

#include <sys/stat.h>

#include <QString>

namespace tsvo::recovery {

// "Video", "Audio", "Image" or "Other" for an extension with or without
// its dot, in any case.
QString file_type_for_extension(const QString& extension);

// The extension of a file name, lower case with its dot; "" without one.
QString extension_of(const QString& file_name);

// "/ [device N]": the root and the device number the file system reports
// for the path; the root alone when the path cannot be examined.
QString drive_label(const std::filesystem::path& path);

// A fresh random (version 4) UUID as text without braces.
QString new_candidate_id();

// An instant as ISO 8601 in UTC with microseconds and offset:
// "2026-03-01T10:20:30.123456+00:00".
QString iso_utc_with_offset(const struct timespec& instant);

// Path text that gives back the exact bytes of the name.
QString path_text(const std::filesystem::path& path);

} // namespace tsvo::recovery
