/*
 * Runs the project service against real folders and databases in a temporary directory. Structured
 * creation is checked from both ends: the folders on disk and the rows in project.db must tell the
 * same story, and a refused or failed request must leave the location as it was. Other tests cover
 * metrics, notes, the profile and the events a project records. The service, the event log and the
 * helpers share one database foundation, so what one writes the others read back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/production/presets.hpp"
#include "database/schema.hpp"
#include "services/project_service.hpp"
#include "support/temp_dir.hpp"
#include "utilities/logging/startup_buffer.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;

class ProjectServiceTest : public ::testing::Test {
protected:
    ProjectCreationRequest request(const DepartmentMap& departments, const QString& name = "Night Shoot") const
    {
        // Both optional fields stay empty, so a test that wants a template name or a preset sets
        // it on the returned request.
        return ProjectCreationRequest{name, dir.path(), "Feature Film", "Manual", departments, std::nullopt, std::nullopt};
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // The iterator also returns names that start with a dot, so a forgotten staging folder
        // would show up. Its order is unspecified, hence the sort.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<db::Row> rows(const Project& project, std::string_view database, const std::string& sql) const
    {
        // Opens a connection for this one query, so the rows come from what the service has stored
        // and not from its memory.
        return foundation->connect(project, database, [&](db::Connection& c) { return c.query(sql); });
    }

    // Turns a validation error into its message. An exception of another type passes through and
    // fails the test, and "no refusal" equals none of the expected messages.
    std::string refusal(const ProjectCreationRequest& bad) const
    {
        try {
            service.create_structured(bad);
        } catch (const ProjectValidationError& error) {
            return error.what();
        }
        return "no refusal";
    }

    // The order of these members matters. The event log takes the foundation's connection factory
    // and the address of the buffer, and the service takes both shared objects, so each must be
    // declared after what it uses. The directory comes first and is therefore removed last, once
    // the others are gone.
    tsvo::testing::TempDir dir;
    logging::StartupBuffer buffer{100};
    std::shared_ptr<db::ProjectDatabaseFoundation> foundation = std::make_shared<db::ProjectDatabaseFoundation>();
    std::shared_ptr<ProjectEventLog> events = std::make_shared<ProjectEventLog>(foundation->connection_factory(), &buffer);
    ProjectService service{foundation, events};
};

TEST_F(ProjectServiceTest, SingleDepartmentWithoutSubdepartments)
{
    const Project project = service.create_structured(request({{"Camera", {}}}));
    const fs::path target = dir / "Night Shoot";
    EXPECT_EQ(project.root, target);
    EXPECT_EQ(entries(), std::vector<std::string>{"Night Shoot"}) << "no staging folder is left behind";

    std::vector<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        // Leaves out .tsvo and its direct entries; anything nested deeper in there would land in
        // the list and fail the comparison.
        if (entry.path().filename() != ".tsvo" && entry.path().parent_path().filename() != ".tsvo") {
            folders.push_back(fs::relative(entry.path(), target).string());
        }
    }
    EXPECT_EQ(folders, std::vector<std::string>{"01_CAMERA"});
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Group and others must have no permission bits at all on the project folder.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    // The tables hold the full catalogue, not just the request: 14 departments of which one is
    // enabled, and 68 subdepartments, all disabled because Camera was asked for without any.
    const auto departments = rows(project, "project.db", "SELECT name, enabled, sort_order FROM departments ORDER BY sort_order");
    ASSERT_EQ(departments.size(), 14u);
    EXPECT_EQ(departments[0]["name"].as_string(), "Camera");
    EXPECT_EQ(departments[0]["enabled"].as_int(), 1);
    EXPECT_EQ(departments[13]["name"].as_string(), "Documents");
    EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM departments WHERE enabled = 1").size(), 1u);
    EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM subdepartments").size(), 68u);
    EXPECT_TRUE(rows(project, "project.db", "SELECT 1 FROM subdepartments WHERE enabled = 1").empty());
    EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM project_folders").size(), 1u);

    const auto profile = rows(project, "project.db", "SELECT * FROM project_profile");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0]["project_id"].as_text(), project.project_id);
    EXPECT_TRUE(profile[0]["template_name"].is_null());
    // The JSON is compared as text, so a change in spacing or an added key fails here.
    EXPECT_EQ(profile[0]["preferences_json"].as_string(), R"({"structure_version":2})");
    std::map<std::string, std::string> metadata;
    for (const auto& row : rows(project, "project.db", "SELECT key, value FROM metadata")) {
        metadata[row["key"].as_string()] = row["value"].as_string();
    }
    EXPECT_EQ(metadata["project_type"], "Feature Film");
    EXPECT_EQ(metadata["creation_mode"], "Manual");
    EXPECT_EQ(metadata["template_name"], "");
    // Without a preset id the production type is stored in its place; the next test gives an id
    // and gets that back.
    EXPECT_EQ(metadata["workflow_preset"], "Feature Film");

    // Opening must rebuild from disk a Project equal to the one that creation returned.
    EXPECT_EQ(foundation->open(target), project);
    const auto last_event = events->recent(project, 1).at(0);
    EXPECT_EQ(last_event.message, "Production structure created and published");
    EXPECT_EQ(last_event.context["folders"], 1);
    EXPECT_TRUE(last_event.context["template"].is_null());
}

TEST_F(ProjectServiceTest, FoldersFollowStructureOrderAndRequestedSubdepartments)
{
    // DIT is named first in the request, yet Camera gets number 01: the numbering follows the
    // structure, not the caller.
    ProjectCreationRequest wanted = request({{"DIT", {"Checksums"}}, {"Camera", {"Cards"}}});
    wanted.template_name = "Dailies";
    wanted.preset_id = "feature-film";
    const Project project = service.create_structured(wanted);
    std::vector<std::string> created;
    // Sorting by rowid gives the order of insertion, so this also checks that a department is
    // recorded before its subdepartments.
    for (const auto& row : rows(project, "project.db", "SELECT relative_path FROM project_folders ORDER BY rowid")) {
        created.push_back(row[0].as_string());
    }
    EXPECT_EQ(created, (std::vector<std::string>{"01_CAMERA", "01_CAMERA/CARDS", "02_DIT", "02_DIT/CHECKSUMS"}));
    for (const auto& path : created) {
        EXPECT_TRUE(fs::is_directory(project.root / path)) << path;
    }
    const auto enabled = rows(project, "project.db",
                              "SELECT department || '/' || name FROM subdepartments WHERE enabled = 1 ORDER BY 1");
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0][0].as_string(), "Camera/Cards");
    EXPECT_EQ(enabled[1][0].as_string(), "DIT/Checksums");

    const JsonObject profile = service.profile(project);
    EXPECT_EQ(profile["template_name"], "Dailies");
    EXPECT_EQ(profile["departments"], 2);
    // Two departments and one subdepartment in each make four folders.
    EXPECT_EQ(profile["folders"], 4);
    EXPECT_EQ(rows(project, "project.db", "SELECT value FROM metadata WHERE key = 'workflow_preset'")[0][0].as_string(),
              "feature-film");
}

TEST_F(ProjectServiceTest, StructureProblemsFoundAfterStagingLeaveNothing)
{
    // The message lists the unknown names in alphabetical order, though Catering was given first,
    // and leaves out Camera, which is known.
    EXPECT_EQ(refusal(request({{"Camera", {}}, {"Catering", {}}, {"Aerials", {}}})),
              "Unknown departments: Aerials, Catering");
    EXPECT_EQ(refusal(request({{"Camera", {"Cards", "Drone"}}})),
              "The Camera structure contains an unsupported subdepartment.");
    // Neither refusal may leave a partial project or a staging folder at the location.
    EXPECT_TRUE(entries().empty());
}

TEST_F(ProjectServiceTest, RequestsAreValidatedBeforeAnythingIsWritten)
{
    // Serves the name clash below, and is the one entry that may exist after all the refusals.
    fs::create_directory(dir / "Taken");
    const DepartmentMap camera = {{"Camera", {}}};
    struct Case {
        ProjectCreationRequest request;
        std::string message;
    };
    const std::string bad_name = "Project names cannot contain slashes, colons, or control characters.";
    std::vector<Case> cases = {
        {request(camera, QString(121, u'x')), bad_name},
        {request(camera, ".."), bad_name},
        {request(camera, "Day:1"), bad_name},
        {request(camera, "a/b"), bad_name},
        {request(camera, "a\\b"), bad_name},
        {request(camera, QStringLiteral("tab\there")), bad_name},
        {request(camera, "   "), bad_name},
        {request({}), "Select at least one production department."},
        {request(camera, "Taken"), "A file or folder with this project name already exists at that location."},
    };
    // Each of these starts as a valid request and has one field spoiled, so only the rule for that
    // field can refuse it.
    Case type = {request(camera), "Choose a supported production type."};
    type.request.project_type = "Sitcom";
    Case mode = {request(camera), "Creation mode must be Automatic or Manual."};
    // The mode is compared with its case: "Manual" is accepted elsewhere, "manual" is not.
    mode.request.mode = "manual";
    Case location = {request(camera), "Choose an existing, writable project location."};
    location.request.location = dir / "nowhere";
    cases.insert(cases.end(), {type, mode, location});

    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.request), c.message) << c.request.name.toStdString();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"Taken"});
    // This has to follow the check of the entries, because it succeeds and adds a folder.
    EXPECT_NO_THROW(service.create_structured(request(camera, QString(120, u'x'))));
}

TEST_F(ProjectServiceTest, MetricsCountAssetsFoldersAndTheLastScan)
{
    const Project project = service.create_structured(request({{"Camera", {"Cards", "Reports"}}}));
    ProjectMetrics empty = service.metrics(project);
    // Before any scan the three folders are those of the structure: Camera, Cards and Reports.
    EXPECT_EQ(empty, (ProjectMetrics{0, 3, 0, 0, std::nullopt}));

    foundation->connect(project, "asset.db", [](db::Connection& c) {
        const char* insert =
            "INSERT INTO assets(relative_path, name, extension, parent_path, size, modified_ns, created_ns, is_present, "
            "first_seen_at, last_seen_at, scan_generation) VALUES (?, ?, '', ?, ?, 0, 0, ?, 't', 't', 'g')";
        // Each size is twice the one before, so every choice of rows has its own sum. The expected
        // 270 is 10 + 20 + 80 + 160, without the 40 of y/c, which is not present.
        c.execute(insert, {"a", "a", "", 10, 1});
        c.execute(insert, {"x/b", "b", "x", 20, 1});
        c.execute(insert, {"y/c", "c", "y", 40, 0});
        c.execute(insert, {"z/d", "d", "z", 80, 1});
        c.execute(insert, {"w/e", "e", "w", 160, 1});
        c.execute("INSERT INTO scan_runs(started_at, completed_at, status) VALUES ('s', '2026-01-01T00:00:00.000Z', 'completed')");
        c.execute("INSERT INTO scan_runs(started_at, completed_at, status) VALUES ('s', '2026-02-01T00:00:00.000Z', 'completed')");
        // The newest run failed, so the last scan must stay at the completed one from February.
        c.execute("INSERT INTO scan_runs(started_at, completed_at, status) VALUES ('s', '2026-03-01T00:00:00.000Z', 'failed')");
    });
    // All five rows count as assets, the absent one too, and the folder count goes from 3 to 5,
    // the number of distinct parent paths among the rows.
    EXPECT_EQ(service.metrics(project), (ProjectMetrics{5, 5, 270, 1, QString("2026-02-01T00:00:00.000Z")}));
}

TEST_F(ProjectServiceTest, BareProjectProfileAndLifecycleEvents)
{
    // At this point no project exists, so the record can only wait in the buffer; creating a
    // project must move it into that project's log.
    buffer.handle(logging::LogRecord{std::chrono::system_clock::now(), logging::Level::Info, "tessivar_file_vexo",
                                     "before any project", {}});
    const Project project = service.create(dir.path(), "Bare");
    const JsonObject profile = service.profile(project);
    EXPECT_EQ(profile, (JsonObject{{"project_type", "Existing Project"},
                                   {"creation_mode", "Legacy / Existing"},
                                   {"template_name", "\u2014"},
                                   {"departments", 0},
                                   {"folders", 0}}));
    // Opens the same directory again: create puts the project straight into the given folder,
    // without a subfolder for the name.
    service.open(dir.path());

    std::vector<std::string> messages;
    for (const auto& event : events->recent(project, 10)) {
        // The log returns the newest event first. Inserting at the front turns that round, so the
        // list below reads in the order things happened.
        messages.insert(messages.begin(), event.module.toStdString() + ": " + event.message.toStdString());
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Application: before any project",
                            "Project Vexo: Portable project Vexo created",
                            "Database: Seven-database project foundation created and committed",
                            "Project Vexo: Project opened and validated",
                            "Database: All portable project databases passed version and integrity validation",
                        }));
    // An empty buffer shows that the early record was handed over and cannot be written a second
    // time.
    EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(ProjectServiceTest, NotesAreCleanedAndLimited)
{
    const Project project = service.create(dir.path(), "P");
    EXPECT_EQ(service.note(project), "");
    // The NUL is taken out from the middle of a word, which joins "wrap" and "ped", while spaces
    // and the newline go only from the two ends.
    service.save_note(project, QStringLiteral("  Day 3 wrap") + QChar(u'\0') + QStringLiteral("ped \n"));
    EXPECT_EQ(service.note(project), "Day 3 wrapped");

    const QString limit(ProjectService::MAX_NOTE_CHARACTERS, u'n');
    // With its two spaces the text has 100,002 characters and is still accepted, so the limit
    // applies to the cleaned note.
    service.save_note(project, " " + limit + " ");
    EXPECT_EQ(service.note(project), limit);
    EXPECT_EQ(events->recent(project, 1).at(0).context["characters"], 100000);
    try {
        service.save_note(project, limit + "!");
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "expected the note to be refused";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Project notes are limited to 100,000 characters.");
    }
    // The refused save must leave the earlier note as it was.
    EXPECT_EQ(service.note(project), limit);
}

TEST_F(ProjectServiceTest, PresetStructuresAreCreatedWhole)
{
    for (const auto* name : {"Feature Film", "Podcast", "VFX Only", "Custom Workflow"}) {
        const ProductionPreset preset = production_preset(name);
        // The preset name is also the project name, which gives each round its own folder in the
        // shared directory.
        ProjectCreationRequest wanted = request(preset.departments, name);
        wanted.mode = "Automatic";
        wanted.preset_id = preset.preset_id;
        const Project project = service.create_structured(wanted);

        std::size_t expected_folders = 0;
        for (const auto& [department, subdepartments] : preset.departments) {
            // A department makes one folder for itself and one for each of its subdepartments.
            expected_folders += 1 + static_cast<std::size_t>(subdepartments.size());
        }
        std::size_t on_disk = 0;
        for (const auto& entry : fs::recursive_directory_iterator(project.root)) {
            const auto relative = fs::relative(entry.path(), project.root).string();
            // A search with rfind from position 0 can match only at the start, so this skips .tsvo
            // and everything below it.
            on_disk += relative.rfind(".tsvo", 0) == 0 ? 0 : 1;
        }
        EXPECT_EQ(on_disk, expected_folders) << name;
        EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM project_folders").size(), expected_folders) << name;
        EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM departments WHERE enabled = 1").size(),
                  static_cast<std::size_t>(preset.departments.size()))
            << name;
        // Enabled subdepartments plus departments must equal the folder count, which ties the
        // flags in the database to what is on disk.
        EXPECT_EQ(rows(project, "project.db", "SELECT 1 FROM subdepartments WHERE enabled = 1").size() +
                      preset.departments.size(),
                  expected_folders)
            << name;
        EXPECT_EQ(rows(project, "project.db", "SELECT value FROM metadata WHERE key = 'workflow_preset'")[0][0].as_text(),
                  preset.preset_id);
    }
}

TEST_F(ProjectServiceTest, ATargetThatAppearsWhileStagingIsNeverReplaced)
{
    const fs::path target = dir / "Night Shoot";
    auto racing = std::make_shared<db::ProjectDatabaseFoundation>(
        30.0, db::FoundationSeams{[&](db::Connection& c, std::string_view name) {
                                      db::initialize_schema(c, name);
                                      if (name == "asset.db") {
                                          fs::create_directory(target);
                                      }
                                  },
                                  {}});
    const ProjectService racing_service(racing, events);
    try {
        racing_service.create_structured(request({{"Camera", {"Cards"}}}));
        FAIL() << "expected the publication to be refused";
    } catch (const OsError& error) {
        // An EEXIST from the system, not a validation error, shows that the request passed its
        // checks and was stopped at publication.
        EXPECT_EQ(error.error_number(), EEXIST);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"Night Shoot"});
    // The target is left empty because that is the hard case: a plain rename may replace an empty
    // directory without reporting an error.
    EXPECT_TRUE(fs::is_empty(target)) << "the folder that appeared was replaced";
}

} // namespace
} // namespace tsvo
