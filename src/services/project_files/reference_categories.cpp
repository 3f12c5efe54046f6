/*
 * Sorts references and project files into kinds by their extension alone, without touching the
 * disk. One function cuts the extension from a name, and the others fold its case and look it up
 * in fixed tables, whose entries must therefore be lower case and start with a dot.
 */
#include "services/project_files/reference_categories.hpp"

#include <array>
#include <utility>

#include <QSet>
#include <QStringList>

#include "core/native_bytes.hpp"
#include "core/text.hpp"

namespace tsvo::project_files {

namespace {

// Lists the same extensions as the parser table in project_file_analyzer.cpp. One added only here
// would count as supported but be read by the generic parser.
const QSet<QString>& project_extensions()
{
    static const QSet<QString> extensions = {
        ".aaf", ".aep", ".afe", ".ai", ".blend", ".c4d", ".comp", ".dra", ".drp", ".drt", ".edl",
        ".fcpxml", ".ma", ".max", ".mb", ".nk", ".prproj", ".psd", ".ptx", ".sesx", ".xml",
    };
    return extensions;
}

// Tested in this order; project files come after them.
const std::vector<std::pair<QString, QSet<QString>>>& categories()
{
    static const std::vector<std::pair<QString, QSet<QString>>> table = {
        {"Camera", {".ari", ".braw", ".crm", ".dng", ".mov", ".mp4", ".mxf", ".r3d"}},
        {"Audio", {".aac", ".aif", ".aiff", ".flac", ".mp3", ".wav"}},
        {"Graphics", {".ai", ".dpx", ".exr", ".jpeg", ".jpg", ".png", ".psd", ".tif", ".tiff"}},
        {"Color", {".cdl", ".cube", ".look"}},
        {"Subtitles", {".ass", ".srt", ".stl", ".vtt"}},
        {"Fonts", {".otf", ".ttf", ".woff", ".woff2"}},
    };
    return table;
}

const QSet<QString>& cache_extensions()
{
    static const QSet<QString> extensions = {".cache", ".cfa", ".pek", ".tmp"};
    return extensions;
}

} // namespace

QString reference_extension(const QString& reference)
{
    const QString name = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, a leading dot or a trailing dot means no extension, so ".mov" and "clip." give
    // nothing while "a/b.tar.gz" gives ".gz". Letter case is kept for the caller to fold.
    if (dot <= 0 || dot == name.size() - 1) {
        return {};
    }
    return name.mid(dot);
}

bool supported_project_file(const std::filesystem::path& path)
{
    return project_extensions().contains(
        casefold(reference_extension(text_from_native_bytes(path.filename().native()))));
}

QString classify_reference(const QString& reference)
{
    const QString extension = casefold(reference_extension(reference));
    if (extension.isEmpty()) {
        return QStringLiteral("Unknown References");
    }
    // The order decides for ".ai" and ".psd", which are also project extensions: "/a/shot.PSD" is
    // Graphics, while "/a/shot.aep" falls through to Project Files.
    for (const auto& [category, extensions] : categories()) {
        if (extensions.contains(extension)) {
            return category;
        }
    }
    if (project_extensions().contains(extension)) {
        return QStringLiteral("Project Files");
    }
    if (cache_extensions().contains(extension)) {
        return QStringLiteral("Cache");
    }
    return QStringLiteral("Unknown References");
}

} // namespace tsvo::project_files
