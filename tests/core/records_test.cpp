/*
 * Pins down the plain data records of the core: the values they start with, the small results they
 * compute, how they compare, and the exact JSON that record_json makes of them. The tests build
 * records directly in memory and create no files. Much of the expected JSON is written out as full
 * text, so a new field, a changed default or a different key order shows up as a failing string
 * comparison.
 */
#include <gtest/gtest.h>

#include "core/record_json.hpp"
#include "core/records.hpp"

namespace tsvo {
namespace {

using Json = nlohmann::ordered_json;

ProjectDependency dependency_with_status(const QString& status)
{
    ProjectDependency dependency;
    dependency.status = status;
    return dependency;
}

TEST(RecordsTest, DefaultsAsDocumented)
{
    // Comparing the dumped text checks the defaults, the key names and the key order in one step.
    // A value that is not set, such as last_scan_at, is written as null, which keeps it distinct
    // from a real zero.
    const ProjectMetrics metrics;
    EXPECT_EQ(record_json(metrics).dump(),
              R"({"assets":0,"folders":0,"bytes_total":0,"missing":0,"last_scan_at":null})");

    const CloneOptions clone;
    EXPECT_EQ(clone.mode, "copy");
    EXPECT_EQ(clone.verification_methods, QStringList({"checksum", "timestamp", "size", "binary"}));
    EXPECT_TRUE(clone.selected_paths.isEmpty());
    EXPECT_FALSE(clone.delete_extraneous);

    // Text filters start as empty strings while dates and sizes start as null, so a minimum_size
    // of 0 stays different from no limit set.
    EXPECT_EQ(record_json(RecoveryFilter{}).dump(),
              R"({"date_from":null,"date_to":null,"folder":"","drive":"","extension":"","file_type":"",)"
              R"("project":"","minimum_size":null,"maximum_size":null,"status":""})");

    EXPECT_EQ(record_json(RenamePattern{}).dump(),
              R"({"template":"{project}{separator}{camera}{separator}{serial}","project_prefix":"PROJECT",)"
              R"("department_prefix":"","camera_prefix":"CAM","scene":"","shot":"","take":"","sequence":"",)"
              R"("custom_text":"","separator":"_","padding":6})");

    // Both kinds of zero matter here: position_x dumps as 0.0 because it is a floating-point
    // field, sort_order as 0 because it is an integer. Changing a field's type would change the
    // text.
    EXPECT_EQ(record_json(WorkflowNode{}).dump(),
              R"({"node_id":"","profile_id":"","name":"","node_type":"","status":"Waiting","notes":"",)"
              R"("checklist":[],"reports":[],"folder_link":null,"assigned_files":[],"assigned_users":[],)"
              R"("estimated_minutes":0,"position_x":0.0,"position_y":0.0,"sort_order":0,)"
              R"("branch_name":"Main","knowledge":{},"custom":false})");

    EXPECT_EQ(WorkflowEdge{}.edge_type, "Sequence");
    const AssignProposal proposal;
    EXPECT_EQ(proposal.state, "preview");
    EXPECT_EQ(proposal.status, "Online");
    EXPECT_EQ(PluginDescriptor{}.api_version, 1);
    EXPECT_FALSE(NotificationRecord{}.read);

    const OperationRecord operation;
    EXPECT_TRUE(operation.user.isEmpty());
    EXPECT_FALSE(operation.duration_ms.has_value());
}

TEST(RecordsTest, SmartProjectAnalysisCountsOnlyKnownStatuses)
{
    // Seven statuses go in, two count as online and three as missing, so two fall into neither
    // group. The match is exact: lower-case "online" does not raise the online count to 3.
    SmartProjectAnalysis analysis;
    for (const char* status : {"Online", "Online", "Offline", "Broken Reference", "Missing", "Unknown", "online"}) {
        analysis.dependencies.push_back(dependency_with_status(status));
    }
    EXPECT_EQ(analysis.online_count(), 2);
    EXPECT_EQ(analysis.missing_count(), 3);

    EXPECT_EQ(SmartProjectAnalysis{}.online_count(), 0);
    EXPECT_EQ(SmartProjectAnalysis{}.missing_count(), 0);
}

TEST(RecordsTest, VexoRootIsHiddenDirectoryInsideRoot)
{
    // The designated initialisers skip created_at, which keeps its default. Nothing in the test
    // creates /srv/film, so the expected path can only come from joining the root with the fixed
    // directory name.
    const Project project{.project_id = "id", .name = "Film", .root = "/srv/film", .format_version = 1};
    EXPECT_EQ(project.vexo_root(), std::filesystem::path("/srv/film/.tsvo"));
    EXPECT_EQ(project.vexo_root() / "project.db", std::filesystem::path("/srv/film/.tsvo/project.db"));
}

TEST(RecordsTest, EqualityIsFieldWise)
{
    // Positional values follow the declaration order: id, name, root, creation time, format
    // version. Each unequal case below changes just one of them.
    const Project base{"id", "Film", "/srv/film", "2026-03-01T09:05:07.042Z", 1};
    EXPECT_EQ(base, (Project{"id", "Film", "/srv/film", "2026-03-01T09:05:07.042Z", 1}));
    EXPECT_NE(base, (Project{"id", "Film", "/srv/film", "2026-03-01T09:05:07.042Z", 2}));
    EXPECT_NE(base, (Project{"id", "Film", "/srv/other", "2026-03-01T09:05:07.042Z", 1}));

    // Maps and objects inside records compare as dictionaries; lists keep order.
    ProjectTemplate first{.template_id = "t", .departments = {{"Camera", {"A", "B"}}, {"Sound", {"Boom"}}}};
    ProjectTemplate second{.template_id = "t", .departments = {{"Sound", {"Boom"}}, {"Camera", {"A", "B"}}}};
    EXPECT_EQ(first, second);
    // Replaces the list stored under the existing key, so the records now differ only in the order
    // of A and B, and that alone must make them unequal.
    second.departments.insert_or_assign("Camera", {"B", "A"});
    EXPECT_NE(first, second);

    const FolderVexo a{.relative_path = "x", .metadata = JsonObject::parse(R"({"p":1,"q":2})")};
    const FolderVexo b{.relative_path = "x", .metadata = JsonObject::parse(R"({"q":2,"p":1})")};
    EXPECT_EQ(a, b);

    // Nested records.
    WorkflowExplorerSelection left;
    WorkflowExplorerSelection right;
    EXPECT_EQ(left, right);
    right.node.branch_name = "B";
    EXPECT_NE(left, right);
}

TEST(RecordsTest, JsonOfNestedRecordWithOptionalsMapsAndPaths)
{
    // The first dependency fills in each of its fields and the second only two. The expected text
    // therefore shows both forms: a path against null, 87.5 against 0.0, and an object against {}.
    SmartProjectAnalysis analysis{
        .analysis_id = "a1",
        .project_file = "/work/edit/cut.prproj",
        .parser = "premiere",
        .dependencies = {
            ProjectDependency{
                .source_project = "/work/edit/cut.prproj",
                .reference = "A001_C002.mov",
                .resolved_path = std::filesystem::path("/work/media/A001_C002.mov"),
                .category = "Video",
                .status = "Online",
                .usage = "clip",
                .parser = "premiere",
                .confidence = 87.5,
                .metadata = JsonObject::parse(R"({"track":2})"),
            },
            ProjectDependency{.reference = "Ménage.wav", .status = "Missing"},
        },
        .created_at = "2026-03-01T09:05:07.042Z",
    };
    const Json json = record_json(analysis);
    EXPECT_EQ(json.dump(),
              R"({"analysis_id":"a1","project_file":"/work/edit/cut.prproj","parser":"premiere",)"
              R"("dependencies":[)"
              R"({"source_project":"/work/edit/cut.prproj","reference":"A001_C002.mov",)"
              R"("resolved_path":"/work/media/A001_C002.mov","category":"Video","status":"Online",)"
              R"("usage":"clip","parser":"premiere","confidence":87.5,"metadata":{"track":2}},)"
              R"({"source_project":"","reference":"Ménage.wav","resolved_path":null,"category":"",)"
              R"("status":"Missing","usage":"","parser":"","confidence":0.0,"metadata":{}}],)"
              R"("created_at":"2026-03-01T09:05:07.042Z"})");

    // nlohmann finds the two-argument form by argument-dependent lookup.
    const Json converted = analysis;
    EXPECT_EQ(converted, json);
}

TEST(RecordsTest, JsonOfMapsAndTuplesKeepsInsertionOrder)
{
    DashboardSnapshot snapshot;
    // Neither this map nor the statistics are in alphabetical order: project.db stands before
    // history.db and scans before imports. A container or JSON type that sorted its keys would
    // swap them and fail the comparisons below.
    snapshot.database_status = {{"project.db", "OK"}, {"history.db", "Missing"}};
    snapshot.recent_projects = {{"Film", "/srv/film", "2026-03-01T09:05:07.042Z"}};
    snapshot.recent_operations = {{"t", "Clone", "completed", "Copied 3 files."}};
    snapshot.statistics = {{"scans", 4}, {"imports", 1}};
    snapshot.recent_notifications = {NotificationRecord{.notification_id = "n", .read = true}};

    const Json json = record_json(snapshot);
    EXPECT_EQ(json["database_status"].dump(), R"({"project.db":"OK","history.db":"Missing"})");
    EXPECT_EQ(json["module_status"].dump(), "{}");
    // Tuples become plain arrays without field names, so their order is the only thing that tells
    // a reader what each value is.
    EXPECT_EQ(json["recent_projects"].dump(), R"([["Film","/srv/film","2026-03-01T09:05:07.042Z"]])");
    EXPECT_EQ(json["recent_operations"].dump(), R"([["t","Clone","completed","Copied 3 files."]])");
    EXPECT_EQ(json["recent_errors"].dump(), "[]");
    EXPECT_EQ(json["statistics"].dump(), R"({"scans":4,"imports":1})");
    EXPECT_EQ(json["recent_notifications"][0]["read"], true);

    const MaintenanceResult without{.action = "Backup"};
    const MaintenanceResult with{.action = "Backup", .output = std::filesystem::path("/backups/b1")};
    EXPECT_TRUE(record_json(without)["output"].is_null());
    EXPECT_EQ(record_json(with)["output"], "/backups/b1");
}

} // namespace
} // namespace tsvo
