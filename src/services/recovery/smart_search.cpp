/*
 * Finds project assets that the index lists but the disk lacks, and looks for copies of them in a
 * source folder. missing_assets reads the index and keeps the rows whose files are gone;
 * smart_search takes that list, walks the source once to collect files by case-folded name, then
 * settles each asset against the files found under its name. The result holds one candidate for
 * each missing asset, in the order given, whether or not a copy turned up. The source is only
 * listed and read here, and candidates carry the path of the copy for a later restore.
 */
#include "services/recovery/smart_search.hpp"

#include <cerrno>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/recovery/candidate_values.hpp"
#include "services/recovery/read_only_folder.hpp"
#include "services/recovery/recovery_run.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// A file of the source whose name is that of a missing asset.
struct NamedFile {
    fs::path path;
    std::int64_t size = 0;
};

// Components are compared whole, so "a..b/clip.mov" passes while "a/../clip.mov" does not. The
// project's own directory is refused only as the first component.
bool is_plain_relative(const QString& relative_path)
{
    if (relative_path.isEmpty() || relative_path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = relative_path.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral(".."))) {
        return false;
    }
    return parts.front() != QLatin1String(TSVO_DIRECTORY.data(), TSVO_DIRECTORY.size());
}

// Uses lstat so that a dangling link counts as present. Only ENOENT and ENOTDIR (a parent that is
// not a folder) prove absence; after another error, such as a denied permission, the file is taken
// to be there.
bool is_absent(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Gathers the files whose folded names are wanted, keyed by that folded name. It keeps references
// to the set and the callbacks, so both must outlive it.
class NameWalk {
public:
    NameWalk(const std::set<QString>& wanted, const RecoveryCallbacks& callbacks)
        : wanted_(wanted), callbacks_(callbacks)
    {
    }

    void walk(int folder_fd, const fs::path& folder)
    {
        checkpoint(callbacks_);
        for (const FolderEntry& entry : list_folder(folder_fd)) {
            if (entry.is_folder()) {
                if (entry.name == "rename-staging" || entry.name.starts_with("._")) {
                    continue;
                }
                // Opened relative to the parent's descriptor, not by its full path. The child
                // stays open during the recursion, so one descriptor is held for each level of
                // depth. A folder that yields no descriptor is skipped and the walk goes on.
                if (const std::optional<FileDescriptor> child = open_folder_read_only(folder_fd, entry.name)) {
                    walk(child->get(), folder / entry.name);
                }
            } else if (entry.is_regular_file()) {
                // Counts the size of every regular file met, wanted or not, from its status; no
                // content is read during the walk.
                scanned_bytes += entry.status.st_size;
                const QString key = casefold(text_from_native_bytes(entry.name));
                if (wanted_.contains(key)) {
                    found[key].push_back({folder / entry.name, entry.status.st_size});
                }
            }
        }
    }

    std::map<QString, std::vector<NamedFile>> found;
    std::int64_t scanned_bytes = 0;

private:
    const std::set<QString>& wanted_;
    const RecoveryCallbacks& callbacks_;
};

// Picks the file that stands for the asset, trying them in the order the walk met them. With a
// stored digest the first file with equal content wins, and no match gives nothing even though the
// name fits.
std::optional<NamedFile> confirmed(const std::vector<NamedFile>& files, const IndexedAsset& asset,
                                   const RecoveryCallbacks& callbacks)
{
    // With no digest the name alone decides, and the sizes are not compared.
    if (asset.content_sha256.isEmpty()) {
        return files.empty() ? std::nullopt : std::optional<NamedFile>(files.front());
    }
    // Blanks and upper case in the stored digest must not defeat the exact string comparison
    // below.
    const std::string wanted = asset.content_sha256.trimmed().toLower().toStdString();
    for (const NamedFile& file : files) {
        checkpoint(callbacks);
        try {
            if (digest_file(file.path).sha256 == wanted) {
                return file;
            }
        } catch (const OsError&) {
            // A file that cannot be read is no match.
        }
    }
    return std::nullopt;
}

// The part before the last slash: "media/day1/clip.mov" gives "media/day1", and a bare "clip.mov"
// gives ".".
QString folder_of(const QString& relative_path)
{
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : relative_path.left(slash);
}

} // namespace

std::vector<IndexedAsset> missing_assets(const db::ConnectionFactory& connect, const Project& project)
{
    const std::vector<db::Row> rows = connect.connect(project, "asset.db", [](db::Connection& connection) {
        return connection.query("SELECT relative_path, name, size, content_sha256 FROM assets ORDER BY id");
    });
    std::vector<IndexedAsset> missing;
    for (const db::Row& row : rows) {
        IndexedAsset asset{row["relative_path"].as_text(), row["name"].as_text(), row["size"].as_int(),
                           row["content_sha256"].as_text()};
        // Must come before the path is joined to the root, since joining an absolute path would
        // replace the root and a ".." could lead outside it.
        if (!is_plain_relative(asset.relative_path)) {
            logging::logger("recovery").warning(
                QStringLiteral("Smart recovery passed over an indexed asset whose path is not a plain project "
                               "path: %1")
                    .arg(asset.relative_path));
            continue;
        }
        if (is_absent(project.root / native_bytes(asset.relative_path))) {
            missing.push_back(std::move(asset));
        }
    }
    return missing;
}

StrategyOutcome smart_search(const fs::path& source, const std::vector<IndexedAsset>& missing,
                             const ScanContext& context)
{
    // Assets that share a folded name collapse into one entry here and later draw on the same list
    // of files, so one file may serve several assets.
    std::set<QString> wanted;
    for (const IndexedAsset& asset : missing) {
        wanted.insert(casefold(asset.name));
    }
    NameWalk walk(wanted, context.callbacks);
    // With nothing missing, the source is not even opened. If it cannot be opened as a folder, the
    // walk is skipped and each asset below ends as "Missing Source".
    if (!missing.empty()) {
        if (const std::optional<FileDescriptor> folder = open_folder_read_only(AT_FDCWD, source)) {
            walk.walk(folder->get(), source);
        }
    }

    StrategyOutcome outcome;
    outcome.scanned_bytes = walk.scanned_bytes;
    const auto count = static_cast<std::int64_t>(missing.size());
    std::int64_t number = 0;
    for (const IndexedAsset& asset : missing) {
        ++number;
        const auto named = walk.found.find(casefold(asset.name));
        const std::optional<NamedFile> file =
            named == walk.found.end() ? std::nullopt : confirmed(named->second, asset, context.callbacks);
        // A match confirmed by digest scores 100 for probability and integrity; a match by name
        // alone gets 94 and 90.
        const bool digested = !asset.content_sha256.isEmpty();
        const QString extension = extension_of(asset.name);
        RecoveryCandidate candidate{
            .mode = QStringLiteral("smart"),
            .source_drive = context.source_drive,
            .original_name = asset.name,
            .recovered_name = asset.name,
            .original_folder = folder_of(asset.relative_path),
            .hierarchy_relative = asset.relative_path,
            .extension = extension,
            .file_type = file_type_for_extension(extension),
        };
        if (file) {
            candidate.source_path = path_text(file->path);
            candidate.size = file->size;
            candidate.quality = QStringLiteral("Excellent");
            candidate.probability = digested ? 100 : 94;
            candidate.health_score = 98;
            candidate.integrity_score = digested ? 100 : 90;
            candidate.status = QStringLiteral("Recoverable");
        } else {
            // With no file to measure, the size recorded in the index is reported.
            candidate.size = asset.size;
            candidate.quality = QStringLiteral("Unavailable");
            candidate.probability = 25;
            candidate.health_score = 0;
            candidate.integrity_score = 0;
            candidate.status = QStringLiteral("Missing Source");
        }
        outcome.candidates.push_back(std::move(candidate));
        if (context.callbacks.progress) {
            context.callbacks.progress(number, count, asset.relative_path);
        }
    }
    return outcome;
}

} // namespace tsvo::recovery
