/*
 * Maps a file extension to a MIME type name through Qt's MIME database and remembers each answer,
 * empty ones included, so a repeated extension costs one map lookup.
 */
#include "services/scan/mime_cache.hpp"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace tsvo::scan {

std::string guess_mime_type(std::string_view extension)
{
    if (extension.empty()) {
        return {};
    }
    // Any stem will do: only the extension decides a match by name.
    const QString name = QStringLiteral("file")
                         + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // A name that no pattern matches gets the default type, application/octet-stream, which says
    // nothing about the file, so it counts as unknown.
    if (!type.isValid() || type.isDefault()) {
        return {};
    }
    return type.name().toStdString();
}

const std::string& MimeCache::type_for(const std::string& extension)
{
    const auto found = types_.find(extension);
    if (found != types_.end()) {
        return found->second;
    }
    return types_.emplace(extension, guess_mime_type(extension)).first->second;
}

} // namespace tsvo::scan
