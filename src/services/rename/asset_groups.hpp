#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

namespace tsvo::rename {

// One file a rename works on: where the project index names it and where
// it is on disk.
struct SourceFile {
    QString relative_path{};              // project-relative, "/" separators
    std::filesystem::path absolute_path{};

    bool operator==(const SourceFile&) const = default;
};

// What ties a file to its relatives.
struct GroupBasis {
    QString text{};          // e.g. "metadata:clip:a001c003"
    QString name{};          // "metadata" or "filename+folder"
    double confidence = 0.0;

    bool operator==(const GroupBasis&) const = default;
};

// Files that share one identity and therefore one serial and one base name.
struct AssetGroup {
    QString group_id{};
    GroupBasis basis{};
    std::vector<SourceFile> members{};

    bool operator==(const AssetGroup&) const = default;
};

// The basis of one file from its stored metadata (an object; anything else
// counts as empty): its clip id or UMID, else its camera and timecode,
// else its folder and name without extension. Values are case-folded.
GroupBasis choose_group_basis(const QString& relative_path, const nlohmann::json& metadata);

// The group id of a basis: the version-5 UUID (URL namespace) of
// "{project id}|{basis text}", in canonical lower-case form.
QString group_id_for(const QString& project_id, const QString& basis_text);

// The groups of the files, each file with its metadata (same order):
// ordered by group id text, members by case-folded extension, keeping the
// files' order among equal extensions. Every member shares the basis of the
// group's first file.
std::vector<AssetGroup> group_files(const QString& project_id, const std::vector<SourceFile>& files,
                                    const std::vector<nlohmann::json>& metadata);

} // namespace tsvo::rename
