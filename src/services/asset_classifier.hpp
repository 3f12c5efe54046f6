#pragma once

#include <filesystem>

#include <QString>
#include <QStringList>

namespace tsvo {

// What a file is taken to be, and why.
struct Classification {
    QString category{};
    double confidence = 0.0;
    // The lines of evidence of the winning category, in the order its
    // points were added.
    QStringList evidence{};

    bool operator==(const Classification&) const = default;
};

// The part of a file name from its last dot on, lowercased ("clip.MOV" gives
// ".mov", "a.tar.gz" gives ".gz"); empty when the name has no dot or only
// leading dots (".hidden").
QString file_extension(const QString& file_name);

// The file name without the extension above.
QString file_stem(const QString& file_name);

// Scores the path over the production categories from its extension, the
// folder words among its last five components and words in its file name.
// Works on the text of the path alone; nothing is read from disk.
Classification classify_asset_path(const std::filesystem::path& path);

} // namespace tsvo
