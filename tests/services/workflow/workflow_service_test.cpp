/*
 * Runs the workflow service against a real project database and checks presets, validation, stage
 * edits, the dashboard, templates, damaged rows and parallel writers. Tests act through the
 * service, then compare its return values, a fresh load, the event log or raw SQL on project.db.
 * Raw SQL also plants states directly in the tables, such as a dependency on a stage that does not
 * exist. Stages are looked up by name in a loaded plan, which is a snapshot: later edits do not
 * change it, so tests load again to see them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "services/project_event_log.hpp"
#include "services/workflow_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

class WorkflowServiceTest : public tsvo::testing::ProjectFixture {
protected:
    // Hides the fixture's two-argument text(), so the call inside has to be qualified to reach it.
    std::string text(const std::string& sql) const { return ProjectFixture::text("project.db", sql); }
    // Writes straight to the tables, past every check the service makes.
    void sql(const std::string& statement) const
    {
        connect().connect(project, "project.db", [&](db::Connection& c) { c.execute(statement); });
    }

    // Gives the first stage of that name, as a reference into the plan: the plan must outlive it.
    // An unknown name throws, so a test fails there instead of reading a stage that does not
    // exist.
    static const WorkflowNode& node(const WorkflowProfile& plan, const QString& name)
    {
        for (const auto& n : plan.nodes) {
            if (n.name == name) {
                return n;
            }
        }
        throw std::out_of_range("no stage " + name.toStdString());
    }

    // Edges as "Source>Target:Type", sorted (edges of one generation share
    // their creation time, so their order is that of their random ids).
    static std::set<std::string> edges(const WorkflowProfile& plan)
    {
        std::map<QString, QString> names;
        for (const auto& n : plan.nodes) {
            names[n.node_id] = n.name;
        }
        // A set also drops duplicates, so a doubled edge would not show here; tests that care
        // compare plan.edges.size() as well.
        std::set<std::string> result;
        for (const auto& e : plan.edges) {
            // An id that belongs to no stage gets an empty name from operator[], so such an edge
            // would read ">Delivery:Sequence".
            result.insert((names[e.source_node_id] + ">" + names[e.target_node_id] + ":" + e.edge_type).toStdString());
        }
        return result;
    }

    // Keeps the order in which validation reports its issues; the tests compare that order too.
    static std::vector<std::string> codes(const WorkflowValidation& validation)
    {
        std::vector<std::string> result;
        for (const auto& issue : validation.issues) {
            result.push_back(issue.code.toStdString());
        }
        return result;
    }

    // Must stay above the service, whose initializer copies this pointer: members are initialized
    // in the order they are declared. The base class is built before both, so connect() already
    // has a factory to give.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    WorkflowVexoService workflow{connect(), events};
};

TEST_F(WorkflowServiceTest, PresetsLayOutTheirStagesAndDependencies)
{
    // The project has no plan yet, so this creates the default one, the feature film.
    const WorkflowProfile film = workflow.bootstrap(project);
    ASSERT_EQ(film.nodes.size(), 14u);
    std::vector<std::string> layout;
    for (const auto& n : film.nodes) {
        layout.push_back(n.name.toStdString() + "@" + std::to_string(static_cast<int>(n.position_x)) + ","
                         + std::to_string(static_cast<int>(n.position_y)) + "/" + n.branch_name.toStdString());
    }
    // Stages on Main sit 220 apart from x = 80, counted within Main alone: QC is its ninth stage,
    // at 80 + 8 * 220 = 1840. The three branch stages share that x and differ in y, 150 apart from
    // 70.
    EXPECT_EQ(layout, (std::vector<std::string>{
                          "Production@80,190/Main", "Folder Creation@300,190/Main", "Ingest@520,190/Main",
                          "Backup@740,190/Main", "Verification@960,190/Main", "Rename Vexo@1180,190/Main",
                          "Proxy Generation@1400,190/Main", "Editorial@1620,190/Main", "VFX@1840,70/VFX",
                          "DI@1840,220/DI", "Audio@1840,370/Audio", "QC@1840,190/Main", "Delivery@2060,190/Main",
                          "Archive@2280,190/Main"}));
    // Editorial fans out into three Parallel edges and QC gathers them with three Merge edges.
    // With the nine Sequence edges that makes 15.
    EXPECT_EQ(edges(film), (std::set<std::string>{
                               "Production>Folder Creation:Sequence", "Folder Creation>Ingest:Sequence",
                               "Ingest>Backup:Sequence", "Backup>Verification:Sequence",
                               "Verification>Rename Vexo:Sequence", "Rename Vexo>Proxy Generation:Sequence",
                               "Proxy Generation>Editorial:Sequence", "Editorial>VFX:Parallel", "VFX>QC:Merge",
                               "Editorial>DI:Parallel", "DI>QC:Merge", "Editorial>Audio:Parallel", "Audio>QC:Merge",
                               "QC>Delivery:Sequence", "Delivery>Archive:Sequence"}));
    EXPECT_EQ(node(film, "Folder Creation").folder_link, std::nullopt);
    EXPECT_EQ(node(film, "Ingest").folder_link, "02_DIT/OFFLOADS");
    EXPECT_EQ(node(film, "Ingest").estimated_minutes, 60);
    EXPECT_FALSE(node(film, "Ingest").checklist.isEmpty());
    EXPECT_EQ(text("SELECT value FROM metadata WHERE key = 'workflow_preset'"), "feature-film\n");
    EXPECT_EQ(workflow.bootstrap(project, "podcast"), film) << "an existing plan stays";

    // Names match without regard to case, outer spaces, or whether a space, underscore or hyphen
    // joins the words. An unknown name falls back to the feature film. A stage count of 0 means
    // the counts are not compared for that case.
    const struct {
        const char* preset;
        const char* preset_id;
        std::size_t stages;
        std::size_t dependencies;
    } cases[] = {
        {"Color Only", "color-only", 8, 7},     {"podcast", "podcast", 10, 9},
        {"Custom Workflow", "custom-workflow", 2, 1}, {"no such preset", "feature-film", 14, 15},
        {"VFX_ONLY", "vfx-only", 0, 0},         {" vfx only ", "vfx-only", 0, 0},
    };
    for (const auto& c : cases) {
        const WorkflowProfile plan = workflow.apply_preset(project, c.preset);
        EXPECT_EQ(plan.preset_id, c.preset_id) << c.preset;
        if (c.stages) {
            EXPECT_EQ(plan.nodes.size(), c.stages) << c.preset;
            EXPECT_EQ(plan.edges.size(), c.dependencies) << c.preset;
        }
        // Applying a preset replaces the plan, so the profile count stays at 1 through all the
        // cases.
        EXPECT_EQ(text("SELECT count(*) FROM workflow_profiles"), "1\n");
        EXPECT_EQ(text("SELECT value FROM metadata WHERE key = 'workflow_preset'"), std::string(c.preset_id) + "\n");
    }
    const WorkflowProfile color = workflow.apply_preset(project, "Color Only");
    // Without parallel work DI is an ordinary Main stage. It stands fifth, at 80 + 4 * 220 = 960.
    EXPECT_EQ(node(color, "DI").branch_name, "Main");
    EXPECT_EQ(node(color, "DI").position_x, 960.0);
    for (const auto& edge : edges(color)) {
        EXPECT_NE(edge.find(":Sequence"), std::string::npos) << edge;
    }
    // The log keeps the preset name as it was passed, while the metadata row holds the normalized
    // id.
    EXPECT_EQ(events->recent(project, 1).front().message, "Workflow Vexo preset generated");
    EXPECT_EQ(events->recent(project, 1).front().context,
              (JsonObject{{"preset", "Color Only"}, {"nodes", 8}, {"edges", 7}}));
}

TEST_F(WorkflowServiceTest, ValidationFollowsTheProductionRules)
{
    workflow.apply_preset(project, "Custom Workflow");
    WorkflowValidation validation = workflow.validate(project);
    // The four issues below are recommendations and leave the plan valid.
    EXPECT_TRUE(validation.valid);
    EXPECT_EQ(codes(validation),
              (std::vector<std::string>{"missing-editorial", "missing-qc", "missing-audio", "missing-di"}));
    EXPECT_EQ(validation.issues[3].message, "Color/DI review is recommended for picture delivery.");
    EXPECT_EQ(validation.issues[3].severity, "Warning");

    const WorkflowProfile plan = *workflow.load(project);
    // The edge from Production goes with the deleted stage, so Production is left without a
    // successor and is reported last.
    workflow.delete_node(project, node(plan, "Delivery").node_id);
    validation = workflow.validate(project);
    EXPECT_FALSE(validation.valid);
    EXPECT_EQ(codes(validation), (std::vector<std::string>{"missing-delivery", "missing-editorial", "missing-qc",
                                                           "missing-audio", "missing-di", "disconnected-output"}));
    EXPECT_EQ(validation.issues.back().message, "Production does not feed another stage.");

    // A to B twice keeps the first edge; B to A then closes a cycle.
    workflow.apply_preset(project, "Custom Workflow");
    // Loaded again because the earlier plan has lost its Delivery stage and was replaced by the
    // preset.
    const WorkflowProfile custom = *workflow.load(project);
    const QString a = node(custom, "Production").node_id;
    const QString b = node(custom, "Delivery").node_id;
    // The pair decides, not the type: asking for Merge neither adds a second edge nor changes the
    // stored Sequence.
    workflow.connect(project, a, b, "Merge");
    EXPECT_EQ(workflow.load(project)->edges.size(), 1u);
    EXPECT_EQ(workflow.load(project)->edges.front().edge_type, "Sequence");
    workflow.connect(project, b, a);
    EXPECT_EQ(codes(workflow.validate(project)).back(), "cycle");
    // A stage cannot depend on itself, which is a bad argument; an id that is not in the plan gets
    // its own exception type.
    EXPECT_THROW(workflow.connect(project, a, a), std::invalid_argument);
    EXPECT_THROW(workflow.connect(project, a, "nowhere"), WorkflowNodeNotFound);

    // A dependency on a stage that is not in the plan is named as such.
    workflow.disconnect(project, b, a);
    // Inserted by hand, since connect() refuses a stage that is not in the plan.
    sql("INSERT INTO workflow_edges VALUES ('e-x', '" + custom.profile_id.toStdString() + "', 'gone', '"
        + b.toStdString() + "', 'Sequence', 'z')");
    validation = workflow.validate(project);
    EXPECT_EQ(codes(validation),
              (std::vector<std::string>{"missing-editorial", "missing-qc", "missing-audio", "missing-di",
                                        "dangling-edge"}));
    // The missing end has no name to show, so its id "gone" stands in the message, while the known
    // end appears by name.
    EXPECT_EQ(validation.issues.back().message,
              "A workflow dependency refers to a stage that is not in this plan: gone \u2192 Delivery. Disconnect it.");
    EXPECT_FALSE(validation.valid);
}

TEST_F(WorkflowServiceTest, StagesAreAddedEditedAndRemovedInTheCurrentPlan)
{
    // The first edit of a project without a plan creates the feature film first. Its 14 stages
    // come before this one, which gets number 15.
    const WorkflowNode added = workflow.add_node(project, " VFX ");
    EXPECT_EQ(added.node_type, "VFX");
    EXPECT_TRUE(added.custom) << "the type as passed is no built-in type";
    EXPECT_EQ(added.knowledge, (JsonObject{{"purpose", "Custom production workflow stage."},
                                           {"checklist", nlohmann::ordered_json::array()}}));
    EXPECT_EQ(added.position_x, 3060.0);
    EXPECT_EQ(added.position_y, 180.0);
    EXPECT_EQ(added.sort_order, 15);
    EXPECT_EQ(added.folder_link, std::nullopt);
    EXPECT_EQ(events->recent(project, 1).front().context, (JsonObject{{"node", "VFX"}, {"type", "VFX"}}));
    EXPECT_THROW(workflow.add_node(project, "  "), std::invalid_argument);

    // The blank branch falls back to Main. The type matches a built-in one exactly, so the stage
    // is not custom and brings a checklist, whatever its name.
    const WorkflowNode ingest = workflow.add_node(project, "Ingest", QStringLiteral("Day 2 ingest"),
                                                  std::pair{10.0, 20.0}, " ");
    EXPECT_FALSE(ingest.custom);
    EXPECT_EQ(ingest.branch_name, "Main");
    EXPECT_FALSE(ingest.checklist.isEmpty());

    // A deletion leaves a gap; a new stage never takes a number in use.
    const WorkflowProfile plan = *workflow.load(project);
    workflow.delete_node(project, node(plan, "Production").node_id);
    const WorkflowNode after = workflow.add_node(project, "Notes");
    // Numbers continue from the highest in use, not from the count: 16 stages were numbered up to
    // 16, one was deleted, and the next gets 17. Counting the 15 left would give 16 again, which
    // Ingest holds.
    EXPECT_EQ(after.sort_order, 17);
    const WorkflowNode copy = workflow.duplicate_node(project, node(plan, "QC").node_id);
    EXPECT_EQ(copy.name, "QC Copy");
    EXPECT_EQ(copy.position_x, node(plan, "QC").position_x + 34.0);
    EXPECT_TRUE(copy.custom);
    EXPECT_EQ(copy.sort_order, 18);
    std::set<std::int64_t> orders;
    for (const auto& n : workflow.load(project)->nodes) {
        // insert() reports false in second when the number was already there.
        EXPECT_TRUE(orders.insert(n.sort_order).second) << n.sort_order;
    }
    // Deleting a stage takes its outgoing edges along.
    EXPECT_EQ(text("SELECT count(*) FROM workflow_edges WHERE source_node_id = '"
                   + node(plan, "Production").node_id.toStdString() + "'"),
              "0\n");

    WorkflowNode changed = copy;
    changed.name = "  Final QC ";
    changed.branch_name = "";
    changed.estimated_minutes = -5;
    // The caller gets back the stage as passed, but the row is cleaned up: the name is trimmed,
    // the empty branch becomes Main and -5 minutes become 0. Only a query or a new load shows the
    // stored values.
    EXPECT_EQ(workflow.update_node(project, changed), changed) << "as passed";
    EXPECT_EQ(text("SELECT name, branch_name, estimated_minutes FROM workflow_nodes WHERE node_id = '"
                   + copy.node_id.toStdString() + "'"),
              "Final QC|Main|0\n");
    changed.node_id = "nowhere";
    EXPECT_THROW(workflow.update_node(project, changed), WorkflowNodeNotFound);
    EXPECT_THROW(workflow.duplicate_node(project, "nowhere"), WorkflowNodeNotFound);

    const WorkflowProfile before = *workflow.load(project);
    // Moving or deleting an unknown stage does nothing, whereas updating or duplicating one
    // throws.
    workflow.move_node(project, "nowhere", 1, 2);
    workflow.delete_node(project, "nowhere");
    EXPECT_EQ(*workflow.load(project), before);
    workflow.move_node(project, copy.node_id, 5, 6);
    EXPECT_EQ(node(*workflow.load(project), "Final QC").position_y, 6.0);
}

TEST_F(WorkflowServiceTest, TheDashboardCondensesStatuses)
{
    WorkflowProfile plan = workflow.bootstrap(project);
    // Loads the plan on each call, so the update starts from the stage as it is stored now and
    // changes nothing but the status.
    const auto set_status = [&](const QString& name, const QString& status) {
        WorkflowNode changed = node(*workflow.load(project), name);
        changed.status = status;
        workflow.update_node(project, changed);
    };
    ProductionDashboard dashboard = workflow.dashboard(project);
    EXPECT_EQ(dashboard.workflow_percent, 0);
    EXPECT_EQ(dashboard.folder_health, 100);
    // Departments come in the order in which their first stage appears in the plan, not
    // alphabetically.
    EXPECT_EQ(dashboard.department_status.keys(), (QStringList{"Main", "VFX", "DI", "Audio"}));
    EXPECT_EQ(dashboard.archive_status, "Waiting");

    // Finished statuses count in any letter case: "APPROVED" here, "ready" and "complete" below.
    // "In Progress" makes a department active but adds nothing to the percentage.
    set_status("QC", "APPROVED");
    set_status("Audio", "In Progress");
    workflow.add_node(project, "Extra");
    workflow.add_node(project, "More");
    dashboard = workflow.dashboard(project);
    EXPECT_EQ(dashboard.qc_percent, 100);
    EXPECT_FALSE(dashboard.delivery_ready);
    // The two added stages raise the total from 14 to 16, and 1 / 16 = 6.25 gives 6.
    EXPECT_EQ(dashboard.workflow_percent, 6) << "1 of 16";
    EXPECT_EQ(*dashboard.department_status.find("Audio"), "Active");
    set_status("Delivery", "ready");
    EXPECT_EQ(workflow.dashboard(project).workflow_percent, 12) << "2 of 16: 12.5 to the even neighbour";
    EXPECT_TRUE(workflow.dashboard(project).delivery_ready);
    for (const char* name : {"Ingest", "Backup", "Verification", "Archive"}) {
        set_status(name, "complete");
    }
    EXPECT_EQ(workflow.dashboard(project).workflow_percent, 38) << "6 of 16: 37.5 to the even neighbour";
    // A department shows the state of its last stage in plan order, so the finished stages before
    // More do not count.
    EXPECT_EQ(*workflow.dashboard(project).department_status.find("Main"), "Waiting") << "its last stage, More";

    // This preset has neither an Archive nor a QC stage, which covers the values given when a
    // stage is absent.
    workflow.apply_preset(project, "Custom Workflow");
    EXPECT_EQ(workflow.dashboard(project).archive_status, "Not configured");
    EXPECT_EQ(workflow.dashboard(project).qc_percent, 0);
}

TEST_F(WorkflowServiceTest, TemplatesAndTheExplorerReadThePlan)
{
    const WorkflowProfile plan = workflow.bootstrap(project);
    WorkflowNode renamed = node(plan, "Backup");
    renamed.name = "Ingest";   // shares the name of the Ingest stage, later in plan order
    workflow.update_node(project, renamed);
    // The name is trimmed before it is stored, which is why a plain "Film" collides with it below.
    const QString id = workflow.save_template(project, " Film ");
    EXPECT_THROW(workflow.save_template(project, "Film"), std::exception);
    EXPECT_THROW(workflow.save_template(project, " "), std::invalid_argument);
    workflow.save_template(project, "alpha");
    workflow.save_template(project, "Beta");
    std::vector<std::string> names;
    for (const auto& entry : workflow.templates(project)) {
        names.push_back(entry.name.toStdString());
    }
    // Sorted by character code, so capitals come before "alpha".
    EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Film", "alpha"}));

    // Needs ordered_json: plain json sorts its keys, and the key order compared below would be
    // lost.
    const auto stored = nlohmann::ordered_json::parse(
        text("SELECT workflow_json FROM workflow_templates WHERE template_id = '" + id.toStdString() + "'"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored["nodes"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"node_id", "name", "node_type", "status", "notes", "checklist",
                                              "reports", "folder_link", "assigned_files", "assigned_users",
                                              "estimated_minutes", "position_x", "position_y", "sort_order",
                                              "branch_name", "knowledge", "custom"}));
    EXPECT_TRUE(stored["nodes"][0]["custom"].is_boolean());
    EXPECT_TRUE(stored["nodes"][1]["folder_link"].is_null());
    const auto blueprint = nlohmann::json::parse(
        text("SELECT folder_blueprint_json FROM workflow_templates WHERE name = 'Film'"));
    // The blueprint maps stage names to folders, so two stages named Ingest leave one entry. The
    // plan was loaded before the rename and still knows the later stage as Backup.
    EXPECT_EQ(blueprint["Ingest"], node(plan, "Backup").folder_link->toStdString()) << "the later stage wins";

    const WorkflowNode& ingest = node(plan, "Ingest");
    // The folder row repeats the stage's own folder link, the files go in out of order, and 'note'
    // is a kind the selection has no list for.
    sql("INSERT INTO workflow_node_links VALUES ('" + ingest.node_id.toStdString() + "', 'folder', '"
        + ingest.folder_link->toStdString() + "', 'now'), ('" + ingest.node_id.toStdString()
        + "', 'report', 'reports/r.pdf', 'now'), ('" + ingest.node_id.toStdString()
        + "', 'file', 'b.mov', 'now'), ('" + ingest.node_id.toStdString() + "', 'file', 'a.mov', 'now'), ('"
        + ingest.node_id.toStdString() + "', 'note', 'x', 'now')");
    const WorkflowExplorerSelection selection = workflow.explorer_selection(project, ingest.node_id);
    // The same folder comes from the stage and from its link row but is listed once.
    EXPECT_EQ(selection.folders, QStringList{*ingest.folder_link});
    EXPECT_EQ(selection.files, (QStringList{"a.mov", "b.mov"}));
    EXPECT_EQ(selection.reports, QStringList{"reports/r.pdf"});
    EXPECT_THROW(workflow.explorer_selection(project, "nowhere"), WorkflowNodeNotFound);
}

TEST_F(WorkflowServiceTest, DamagedRowsAndFailedGenerationsLeaveThePlanAlone)
{
    const WorkflowProfile plan = workflow.bootstrap(project);
    // Makes the insert of the new profile fail after the old plan has been deleted, so only a
    // rollback of the whole change can bring that plan back.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON workflow_profiles BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(workflow.apply_preset(project, "Podcast"), std::exception);
    sql("DROP TRIGGER refuse");
    EXPECT_EQ(*workflow.load(project), plan) << "the deletes went back with the failed insert";
    EXPECT_EQ(text("SELECT value FROM metadata WHERE key = 'workflow_preset'"), "feature-film\n");

    // Broken JSON must stop the load with an error that names table, column and row, rather than
    // be read as an empty checklist.
    sql("UPDATE workflow_nodes SET checklist_json = '{oops' WHERE name = 'QC'");
    try {
        workflow.load(project);
        // Reached only when load() does not throw. An exception of another type passes the handler
        // below and fails the test as well.
        ADD_FAILURE() << "a damaged column was read";
    } catch (const FileVexoError& error) {
        EXPECT_EQ(std::string(error.what()), "Damaged workflow data: workflow_nodes.checklist_json of "
                                                 + node(plan, "QC").node_id.toStdString()
                                                 + " does not hold what it should.");
    }
}

TEST_F(WorkflowServiceTest, EditsFromSeveralConnectionsAllLandInTheOnePlan)
{
    // Two writers start on a project without a plan.
    std::vector<std::thread> writers;
    // Sized before the threads start. Each writer touches only its own slot, so the vectors need
    // no lock.
    std::vector<std::vector<QString>> added(4);
    for (int writer = 0; writer < 4; ++writer) {
        // The index is captured by value, because the loop changes it while the thread runs.
        writers.emplace_back([&, writer] {
            // Each of the four writers has its own factory and service, without an event log, so
            // they meet only in the database. An exception leaving this lambda would end the whole
            // test program.
            WorkflowVexoService own{db::ConnectionFactory(), nullptr};
            for (int stage = 0; stage < 6; ++stage) {
                const WorkflowNode node = own.add_node(project, QStringLiteral("Stage %1-%2").arg(writer).arg(stage));
                // A writer's first stage has no predecessor, so its six stages make a chain of
                // five edges.
                if (!added[writer].empty()) {
                    own.connect(project, added[writer].back(), node.node_id);
                }
                added[writer].push_back(node.node_id);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const WorkflowProfile plan = *workflow.load(project);
    EXPECT_EQ(text("SELECT count(*) FROM workflow_profiles"), "1\n");
    // 14 stages from the one plan that was created, plus 4 * 6 added. A second bootstrap or a lost
    // insert would change the sum.
    EXPECT_EQ(plan.nodes.size(), 14u + 24u);
    std::set<std::int64_t> orders;
    std::set<QString> ids;
    for (const auto& n : plan.nodes) {
        orders.insert(n.sort_order);
        ids.insert(n.node_id);
    }
    // Equal sizes mean that no two writers took the same number.
    EXPECT_EQ(orders.size(), plan.nodes.size());
    // 15 edges of the preset plus 4 * 5 from the chains.
    EXPECT_EQ(plan.edges.size(), 15u + 20u);
    for (const auto& e : plan.edges) {
        EXPECT_TRUE(ids.contains(e.source_node_id) && ids.contains(e.target_node_id));
    }
}

} // namespace
} // namespace tsvo
