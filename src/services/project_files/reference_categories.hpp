#pragma once

#include <filesystem>

#include <QString>

namespace tsvo::project_files {

// True when the file's extension, compared without letter case, is one of
// the 21 project-file extensions the parsers read.
bool supported_project_file(const std::filesystem::path& path);

// The category of a reference by its extension (compared without letter
// case): "Camera", "Audio", "Graphics", "Color", "Subtitles", "Fonts",
// "Project Files", "Cache", or "Unknown References" for anything else and
// for a reference without one.
QString classify_reference(const QString& reference);

// The extension of a reference's last component with its dot, as written:
// "" when the name has no dot after its first character or ends in one.
QString reference_extension(const QString& reference);

} // namespace tsvo::project_files
