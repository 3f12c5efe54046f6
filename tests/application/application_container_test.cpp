/*
 * Exercises ApplicationContainer through its public members, with a temporary folder holding both
 * its state and the projects. One test compares the service pointers behind module wrappers with
 * the container's own engines; the others create and open projects, then look at the current
 * project, the recent list or the stored workflow plan. Failures are provoked on purpose, by a
 * non-project folder, a state folder replaced by a file and an aborting database trigger, to show
 * which part of the work survives them.
 */
#include <gtest/gtest.h>

#include "application/application_container.hpp"
#include "core/errors.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so projects, recent entries and the current
// project of one test are not seen by the next.
class ApplicationContainerTest : public ::testing::Test {
protected:
    fs::path data() const { return dir / "data"; }
    fs::path folder(const std::string& name) const
    {
        fs::create_directories(dir / name);
        return dir / name;
    }

    // Must stay above the container: members initialise in declaration order and data() reads dir.
    // Destruction runs in reverse, so the container goes before the folder it uses.
    tsvo::testing::TempDir dir;
    ApplicationContainer container{data()};
};

TEST_F(ApplicationContainerTest, ModulesWrapTheEnginesBuiltOnce)
{
    EXPECT_EQ(container.modules.project->service().get(), container.projects.get());
    EXPECT_EQ(container.modules.serial_engine->service().get(), container.serials.get());
    EXPECT_EQ(container.modules.settings->service().get(), container.state.get());
    EXPECT_EQ(container.modules.history->service().get(), container.history.get());
    EXPECT_EQ(container.modules.intelligence->service().get(), container.intelligence.get());
    // The root is compared in canonical form, since the temporary path may pass through a symbolic
    // link.
    EXPECT_EQ(container.state->root(), fs::weakly_canonical(data()));

    EXPECT_EQ(container.modules.resolve("serial_engine"), container.modules.serial_engine);
    EXPECT_EQ(container.modules.resolve("settings")->display_name(), QStringLiteral("Settings\u2122"));
    EXPECT_EQ(container.modules.resolve("scanner"), container.modules.scanner);
    EXPECT_EQ(container.modules.resolve("smart_assign")->display_name(), QStringLiteral("Smart Assign\u2122"));
    EXPECT_EQ(container.modules.smart_assign->service(), container.smart_assign);
    EXPECT_EQ(container.modules.rename->service().get(), container.rename.get());
    EXPECT_EQ(container.modules.resolve("rename")->display_name(), QStringLiteral("Rename Vexo\u2122"));
    // Undo and rename are two wrappers around one service, so both must expose the same pointer.
    EXPECT_EQ(container.modules.undo->service().get(), container.rename.get());
    EXPECT_EQ(container.modules.resolve("undo")->display_name(), QStringLiteral("Undo Vexo\u2122"));
    EXPECT_EQ(container.modules.time_machine->service().get(), container.time_machine.get());
    // Lookup keys use underscores while module ids use hyphens: resolve takes time_machine and the
    // module reports time-machine.
    EXPECT_EQ(container.modules.resolve("time_machine")->module_id(), QStringLiteral("time-machine"));
    EXPECT_EQ(container.modules.clone->service().get(), container.clone.get());
    EXPECT_EQ(container.modules.resolve("clone")->display_name(), QStringLiteral("Verified Clone Vexo\u2122"));
    EXPECT_EQ(container.modules.recovery->service().get(), container.recovery.get());
    EXPECT_EQ(container.modules.resolve("recovery")->display_name(), QStringLiteral("Recovery Vexo\u2122"));
    EXPECT_EQ(container.modules.health->service().get(), container.health.get());
    EXPECT_EQ(container.modules.reports->service().get(), container.reports.get());
    EXPECT_EQ(container.modules.resolve("health")->display_name(), QStringLiteral("Health Vexo\u2122"));
    EXPECT_EQ(container.modules.resolve("reports")->display_name(), QStringLiteral("Reports Vexo\u2122"));
    // Lookup is case-sensitive: scanner resolves above, Scanner throws just as an unknown name
    // does.
    EXPECT_THROW(container.modules.resolve("Scanner"), std::invalid_argument);
    EXPECT_THROW(container.modules.resolve("nonsense"), std::invalid_argument);

    QStringList ids;
    for (const auto& module : container.modules.all()) {
        ids.append(module->module_id());
    }
    // Compares the whole list, so adding, dropping or reordering a module in all() fails here.
    EXPECT_EQ(ids, (QStringList{"project-vexo", "workflow-vexo", "scanner", "asset-intelligence", "smart-assign",
                              "rename-vexo", "persistent-serial-engine", "undo-vexo", "time-machine", "recovery-vexo",
                              "clone-vexo", "health-vexo", "reports-vexo", "history-vexo", "settings"}));
}

TEST_F(ApplicationContainerTest, LifecycleSetsTheCurrentProjectAndRemembersIt)
{
    EXPECT_FALSE(container.current_project());
    const Project bare = container.create_project(folder("Bare"), "Bare");
    EXPECT_EQ(container.current_project(), bare);

    ProjectCreationRequest request{"Feature", dir.path(), "Podcast", "Automatic", {{"Audio", {"Boom"}}}};
    const Project structured = container.create_structured_project(request);
    EXPECT_EQ(container.current_project(), structured);

    // A failure before the project exists keeps the previous one.
    EXPECT_THROW(container.open_project(folder("not-a-project")), ProjectValidationError);
    EXPECT_EQ(container.current_project(), structured);

    EXPECT_EQ(container.open_project(bare.root), bare);
    // A second container on the same state folder reads back what the first one stored. Bare was
    // opened last and comes first; though created and then reopened, it still has one entry.
    const auto recent = ApplicationContainer(data()).state->recent_projects();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].path.toStdString(), bare.root.string());
    EXPECT_EQ(recent[1].name, "Feature");
}

TEST_F(ApplicationContainerTest, FailureToRememberLeavesTheNewProjectCurrent)
{
    const Project first = container.create_project(folder("First"), "First");
    // A regular file where the state folder was makes later writes beneath that path fail, even
    // for a user whom permissions would not stop.
    fs::remove_all(data());
    tsvo::testing::write_file(data(), "the state folder is gone");
    EXPECT_ANY_THROW(container.create_project(folder("Second"), "Second"));
    ASSERT_TRUE(container.current_project());
    EXPECT_EQ(container.current_project()->name, "Second");
    EXPECT_TRUE(fs::is_directory(dir / "Second" / ".tsvo")) << "the project itself is complete";
}

TEST_F(ApplicationContainerTest, EveryProjectCreatedOrOpenedHasAProductionPlan)
{
    // Dereferences the loaded plan, so it is used only where a plan must exist; the last check
    // calls load itself.
    const auto preset_of = [&](const Project& project) { return container.workflow->load(project)->preset_id; };
    const Project bare = container.create_project(folder("Bare"), "Bare");
    EXPECT_EQ(preset_of(bare), "feature-film");
    // An empty preset lets the project type choose the plan; a given one wins, so Movie with
    // color-only yields color-only instead of feature-film.
    const struct {
        const char* type;
        std::optional<QString> preset;
        const char* plan;
    } requests[] = {
        {"Podcast", std::nullopt, "podcast"},
        {"Movie", std::nullopt, "feature-film"},
        {"Movie", QStringLiteral("color-only"), "color-only"},
    };
    for (const auto& r : requests) {
        ProjectCreationRequest request{QStringLiteral("P %1").arg(r.plan), dir.path(), r.type, "Automatic",
                                       {{"Audio", {"Boom"}}}};
        request.preset_id = r.preset;
        EXPECT_EQ(preset_of(container.create_structured_project(request)), r.plan) << r.type;
    }

    // Opening keeps a plan; a project without one gets Feature Film.
    container.workflow->apply_preset(bare, "Podcast");
    EXPECT_EQ(preset_of(container.open_project(bare.root)), "podcast");
    // Adds a link from the first node to the third, so that the plan differs from a fresh preset
    // and a reopen that rebuilt it would be noticed.
    container.workflow->connect(bare, container.workflow->load(bare)->nodes[0].node_id,
                                container.workflow->load(bare)->nodes[2].node_id);
    const auto plan = container.workflow->load(bare);
    container.open_project(bare.root);
    EXPECT_EQ(container.workflow->load(bare), plan);

    db::ProjectDatabaseFoundation().connect(bare, "project.db", [](db::Connection& c) {
        c.execute("DELETE FROM workflow_profiles");
    });
    EXPECT_EQ(preset_of(container.open_project(bare.root)), "feature-film");

    // A plan that cannot be made leaves the project open all the same.
    db::ProjectDatabaseFoundation().connect(bare, "project.db", [](db::Connection& c) {
        // With the plan removed, opening must insert a new one, and the trigger aborts that
        // insert.
        c.execute("DELETE FROM workflow_profiles");
        c.execute("CREATE TRIGGER refuse BEFORE INSERT ON workflow_profiles BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    EXPECT_EQ(container.open_project(bare.root), bare);
    EXPECT_EQ(container.current_project(), bare);
    EXPECT_EQ(container.workflow->load(bare), std::nullopt);
}

} // namespace
} // namespace tsvo
