// Structured creation: a new project folder with its department structure,
// built under a hidden staging name and published by one rename.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <QUuid>

#include "core/errors.hpp"
#include "core/production/department_structure.hpp"
#include "core/production/production_types.hpp"
#include "core/text.hpp"
#include "services/project_service.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

// One folder made on disk, kept until record_structure writes it as a project_folders row. The
// path is relative to the project root, so it stays right when the staging folder is renamed. A
// department's own folder has no subdepartment.
struct CreatedFolder {
    QString folder_id;
    QString relative_path;
    QString department;
    std::optional<QString> subdepartment;
};

// Returns the trimmed name, which is the one to use from here on: "  Pilot " becomes "Pilot". The
// length is checked after trimming, so a name of white space alone is refused.
QString validated_name(const QString& requested)
{
    const QString name = requested.trimmed();
    const qsizetype length = code_point_count(name);
    // "." and ".." would name the location itself or its parent instead of a new folder.
    bool acceptable = length >= 1 && length <= ProjectService::MAX_NAME_CHARACTERS && name != "." && name != "..";
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() <= 0x1F) {
            acceptable = false;
        }
    }
    if (!acceptable) {
        throw ProjectValidationError("Project names cannot contain slashes, colons, or control characters.");
    }
    return name;
}

// Makes a single level: the parent must exist, and a path that already exists is an error. The
// process umask can take bits away from the mode.
void make_folder(const std::filesystem::path& path, mode_t mode = 0777)
{
    if (::mkdir(path.c_str(), mode) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Steps that need nothing on disk: refuse bad requests before touching it.
void check_request(const ProjectCreationRequest& request)
{
    if (!is_project_type(request.project_type)) {
        throw ProjectValidationError("Choose a supported production type.");
    }
    if (request.mode != "Manual" && request.mode != "Automatic") {
        throw ProjectValidationError("Creation mode must be Automatic or Manual.");
    }
    if (request.departments.empty()) {
        throw ProjectValidationError("Select at least one production department.");
    }
}

// build_folders walks the known structure and would pass over an unknown department without a
// word, so such names are caught here. All of them are gathered for one message.
void check_departments_known(const DepartmentMap& departments)
{
    QStringList unknown;
    for (const auto& [department, subdepartments] : departments) {
        if (find_department(department) == nullptr) {
            unknown.append(department);
        }
    }
    if (!unknown.isEmpty()) {
        // Sorted so that the message does not depend on the order of the request.
        std::sort(unknown.begin(), unknown.end(), code_point_less);
        throw ProjectValidationError("Unknown departments: " + unknown.join(", "));
    }
}

// Creates the selected department folders in structure order, each
// followed by its listed subdepartments in the request's order.
std::vector<CreatedFolder> build_folders(const std::filesystem::path& staging, const DepartmentMap& departments)
{
    std::vector<CreatedFolder> created;
    for (const auto& definition : department_structure()) {
        const QStringList* listed = departments.find(definition.name);
        if (listed == nullptr) {
            continue;
        }
        const QString department_path = definition.folder;
        // The department folder has to come first, because make_folder does not create missing
        // parents for the subfolders.
        make_folder(staging / utf8(department_path));
        created.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), department_path, definition.name, {}});
        // The whole list is checked before the first subfolder is made. A throw leaves the folders
        // made so far to the cleanup in create_structured.
        for (const auto& subdepartment : *listed) {
            if (!definition.subdepartments.contains(subdepartment)) {
                throw ProjectValidationError("The " + definition.name +
                                             " structure contains an unsupported subdepartment.");
            }
        }
        for (const auto& subdepartment : *listed) {
            const QString relative = department_path + "/" + subdepartment_folder(subdepartment);
            // A subdepartment listed twice fails here, since its folder already exists the second
            // time.
            make_folder(staging / utf8(relative));
            created.push_back(
                {QUuid::createUuid().toString(QUuid::WithoutBraces), relative, definition.name, subdepartment});
        }
    }
    return created;
}

// Writes the request into project.db: the profile, the full department structure with its
// selection, the created folders and four metadata keys. It runs on the staged project, so a
// failure is undone by removing the staging folder.
void record_structure(db::Connection& c, const Project& staged, const ProjectCreationRequest& request,
                      const std::vector<CreatedFolder>& folders, const QString& created_at)
{
    c.execute("INSERT INTO project_profile(project_id, project_type, creation_mode, template_name, preferences_json) "
              "VALUES (?, ?, ?, ?, ?)",
              {staged.project_id, request.project_type, request.mode, request.template_name,
               R"({"structure_version":2})"});
    std::int64_t department_order = 0;
    for (const auto& definition : department_structure()) {
        // Departments that were not selected are stored too, with enabled false, and so are all
        // their subdepartments. ProjectService::profile relies on that flag for its count.
        const QStringList* listed = request.departments.find(definition.name);
        // The increment comes first, so sort orders start at 1. The subdepartment order starts
        // again at 1 for each department.
        c.execute("INSERT INTO departments(name, enabled, sort_order) VALUES (?, ?, ?)",
                  {definition.name, listed != nullptr, ++department_order});
        std::int64_t subdepartment_order = 0;
        for (const auto& subdepartment : definition.subdepartments) {
            c.execute("INSERT INTO subdepartments(department, name, enabled, sort_order) VALUES (?, ?, ?, ?)",
                      {definition.name, subdepartment, listed != nullptr && listed->contains(subdepartment),
                       ++subdepartment_order});
        }
    }
    for (const auto& folder : folders) {
        c.execute("INSERT INTO project_folders(folder_id, relative_path, department, subdepartment, created_at) "
                  "VALUES (?, ?, ?, ?, ?)",
                  {folder.folder_id, folder.relative_path, folder.department, folder.subdepartment, created_at});
    }
    // Metadata values are plain text, so an absent template becomes an empty string, and an absent
    // preset falls back to the project type.
    const std::array<std::pair<const char*, QString>, 4> metadata = {{
        {"project_type", request.project_type},
        {"creation_mode", request.mode},
        {"template_name", request.template_name.value_or(QString())},
        {"workflow_preset", request.preset_id.value_or(request.project_type)},
    }};
    for (const auto& [key, value] : metadata) {
        // A key that is already in the table is overwritten instead of failing the insert.
        c.execute("INSERT INTO metadata(key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                  {key, value});
    }
}

} // namespace

// Builds the whole project in a staging folder beside the target and gives it the final name as
// the last step, so an unfinished project never appears under that name. Any exception up to and
// including the rename removes the staging folder and is passed on to the caller.
Project ProjectService::create_structured(const ProjectCreationRequest& request) const
{
    const QString name = validated_name(request.name);
    check_request(request);
    // "~" is expanded before the path is made absolute; otherwise it would be taken for a folder
    // in the working directory. weakly_canonical accepts a path that does not exist, which is why
    // the directory test follows.
    const std::filesystem::path location =
        std::filesystem::weakly_canonical(std::filesystem::absolute(expand_user(request.location)));
    std::error_code ec;
    // The error_code form returns false for a missing or unreadable location, so the caller gets
    // the validation message and not a filesystem exception.
    if (!std::filesystem::is_directory(location, ec) || !can_read_write_enter(location)) {
        throw ProjectValidationError("Choose an existing, writable project location.");
    }
    const std::filesystem::path target = location / utf8(name);
    // An early answer with a clear message, before anything is created. The name can still be
    // taken while the project is being built, which leaves the decision to the publishing step.
    if (exists_no_follow(target)) {
        throw ProjectValidationError("A file or folder with this project name already exists at that location.");
    }

    const QString created_at = utc_now();
    // "Pilot" gives ".Pilot.tessivar-project-" followed by 32 hexadecimal digits. The random part
    // keeps parallel attempts apart, and staying inside the location lets a rename do the
    // publishing.
    const std::filesystem::path staging =
        location / utf8("." + name + ".tessivar-project-" + QUuid::createUuid().toString(QUuid::Id128));
    // Stands outside the try block: if the folder cannot be made, there is nothing of this call's
    // own to remove. Mode 0700 keeps other users out during the build.
    make_folder(staging, 0700);

    Project published;
    std::vector<CreatedFolder> folders;
    try {
        const Project staged = foundation_->create(staging, name);
        check_departments_known(request.departments);
        folders = build_folders(staging, request.departments);
        // The database work has to finish before the rename, because staged refers to files under
        // the staging path.
        foundation_->connect(staged, "project.db",
                             [&](db::Connection& c) { record_structure(c, staged, request, folders, created_at); });
        publish_no_replace(staging, target);
        published = staged;
        // The staging path no longer exists after the rename, so the returned project must point
        // at the target.
        published.root = target;
    } catch (...) {
        // The error_code form keeps a failed removal from replacing the original exception, which
        // is then rethrown.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }

    // The project is complete on disk from here on.
    flush_buffer(published);
    // Outside the try block, so trouble from here on cannot delete the published project. The
    // folder count includes departments and subdepartments: two departments with three
    // subdepartments each give 2 and 8.
    events_->write_after_commit(
        published, "INFO", "Project Vexo", "Production structure created and published",
        JsonObject{
            {"project_id", utf8(published.project_id)},
            {"project_type", utf8(request.project_type)},
            {"creation_mode", utf8(request.mode)},
            {"departments", static_cast<std::int64_t>(request.departments.size())},
            {"folders", static_cast<std::int64_t>(folders.size())},
            {"template", request.template_name ? nlohmann::ordered_json(utf8(*request.template_name)) : nullptr},
            {"workflow_preset", utf8(request.preset_id.value_or(request.project_type))},
        });
    return published;
}

} // namespace tsvo
