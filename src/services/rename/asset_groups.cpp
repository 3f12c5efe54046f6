/*
 * Sorts files into groups that belong together, such as a clip and its sidecar. choose_group_basis
 * derives a text key for each file, from metadata when it can and from folder and name otherwise.
 * group_files collects files with equal keys, and group_id_for turns a key into the group's id.
 * The result does not depend on the order of the files, except among members with equal
 * extensions.
 */
#include "services/rename/asset_groups.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include <QHash>
#include <QUuid>

#include "core/text.hpp"
#include "services/rename/relative_paths.hpp"
#include "services/scan/file_names.hpp"

namespace tsvo::rename {

namespace {

// A metadata value as text: strings as they are, anything else by its JSON
// text. Null stands for no value.
QString value_text(const nlohmann::json& value)
{
    // Null becomes an empty text, which first_value passes over.
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    // Compact output without ASCII escapes, so the number 25 becomes "25". The replace handler
    // puts a substitute character for invalid UTF-8, where the default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The first of the keys whose value is not empty after trimming.
QString first_value(const nlohmann::json& metadata, std::initializer_list<const char*> keys)
{
    // The order of the keys is their rank: a blank or null "clip_id" does not stop the search, and
    // "umid" is tried next.
    for (const char* key : keys) {
        const auto found = metadata.find(key);
        if (found != metadata.end()) {
            const QString text = value_text(*found).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return {};
}

QString extension_text(const QString& name)
{
    return QString::fromStdString(scan::extension_of(name.toStdString()));
}

} // namespace

GroupBasis choose_group_basis(const QString& relative_path, const nlohmann::json& metadata)
{
    if (metadata.is_object()) {
        const QString clip = first_value(metadata, {"clip_id", "umid"});
        if (!clip.isEmpty()) {
            return {QStringLiteral("metadata:clip:") + casefold(clip), QStringLiteral("metadata"), 100.0};
        }
        const QString timecode = first_value(metadata, {"timecode", "start_timecode"});
        const QString camera = first_value(metadata, {"camera", "camera_id"});
        // Both values are needed, as two cameras can record the same timecode. With only one of
        // them the file falls through to its folder and name.
        if (!timecode.isEmpty() && !camera.isEmpty()) {
            return {QStringLiteral("metadata:timecode:") + casefold(camera) + QLatin1Char('|') + casefold(timecode),
                    QStringLiteral("metadata"), 98.0};
        }
    }
    const QString name = file_name_of(relative_path);
    const QString stem = name.left(name.size() - extension_text(name).size());
    // The differing prefixes keep the three kinds of key apart, so a file name cannot meet an
    // equal clip id. Folder "Shots" with "A001.MOV" and "a001.wav" gives
    // "filename+folder:shots|a001" for both files.
    return {QStringLiteral("filename+folder:") + casefold(folder_of(relative_path)) + QLatin1Char('|') + casefold(stem),
            QStringLiteral("filename+folder"), 95.0};
}

QString group_id_for(const QString& project_id, const QString& basis_text)
{
    static const QUuid url_namespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    // The id is computed from its input alone, so the same project and basis give the same id on
    // each run and stored rows can be found again.
    const QByteArray name = (project_id + QLatin1Char('|') + basis_text).toUtf8();
    return QUuid::createUuidV5(url_namespace, name).toString(QUuid::WithoutBraces);
}

std::vector<AssetGroup> group_files(const QString& project_id, const std::vector<SourceFile>& files,
                                    const std::vector<nlohmann::json>& metadata)
{
    if (files.size() != metadata.size()) {
        throw std::invalid_argument("group_files needs one metadata object per file");
    }
    std::vector<AssetGroup> groups;
    // Maps a basis text to an index in groups. An index stays valid when the vector grows, where a
    // pointer or reference would not.
    QHash<QString, std::size_t> index_of_basis;
    for (std::size_t i = 0; i < files.size(); ++i) {
        GroupBasis basis = choose_group_basis(files[i].relative_path, metadata[i]);
        auto found = index_of_basis.constFind(basis.text);
        if (found == index_of_basis.constEnd()) {
            found = index_of_basis.insert(basis.text, groups.size());
            // The id must stand before the moved basis: a braced list is evaluated left to right,
            // so the text is read before it is moved away.
            groups.push_back({group_id_for(project_id, basis.text), std::move(basis), {}});
        }
        groups[found.value()].members.push_back(files[i]);
    }
    // Sorting makes the stored indexes stale, so it has to come after the last file is placed.
    std::sort(groups.begin(), groups.end(), [](const AssetGroup& a, const AssetGroup& b) {
        return code_point_less(a.group_id, b.group_id);
    });
    for (AssetGroup& group : groups) {
        // Each key is worked out once and moved along with its member, then the members are moved
        // back in order. "a.wav", "a.MOV" becomes "a.MOV", "a.wav".
        std::vector<std::pair<QString, SourceFile>> keyed;
        keyed.reserve(group.members.size());
        for (SourceFile& member : group.members) {
            keyed.emplace_back(casefold(extension_text(file_name_of(member.relative_path))), std::move(member));
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return code_point_less(a.first, b.first); });
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            group.members[i] = std::move(keyed[i].second);
        }
    }
    return groups;
}

} // namespace tsvo::rename
