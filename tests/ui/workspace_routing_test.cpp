/*
 * Tests the workspace around a main window: how assets are grouped and filtered in the tree, where
 * dropped paths go, how projects load, and how closing behaves while work runs. The tree tests
 * call fill_asset_tree and filter_asset_tree on a bare QTreeWidget, while the rest share a fixture
 * with a temporary directory, scripted prompt answers and an application container. Loading
 * finishes in the background, so those tests start an operation, turn the event loop through
 * wait_until and only then read labels or project state. An answer that a test relies on has to be
 * queued before the call that shows the prompt, and the prompts shown are read back from
 * answers.messages.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/support/prompts.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/asset_layers.hpp"
#include "ui/workspace/close_guard.hpp"
#include "ui/workspace/drop_routing.hpp"
#include "ui/workspace/project_loader.hpp"

namespace tsvo::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls with QTest::qWait rather than a plain sleep, because results that come back through the
// event loop would never arrive while this thread was blocked. The predicate runs at least twice,
// even when it is true at once, so it must be cheap and free of side effects.
bool wait_until(const std::function<bool()>& done, int limit_ms = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit_ms) {
        QTest::qWait(20);
    }
    // Asked once more so that a condition met during the last 20 ms wait still counts as success.
    return done();
}

// Builds a record whose path matches its parent: "A001" and "clip.mov" give "A001/clip.mov", while
// an empty parent gives just the name, without a leading slash.
AssetRecord asset(const QString& parent, const QString& name, const QString& extension, std::int64_t size,
                  bool present)
{
    return {.relative_path = parent.isEmpty() ? name : parent + "/" + name,
            .name = name,
            .extension = extension,
            .parent_path = parent,
            .size = size,
            .is_present = present};
}

// Flattens the tree to the rows a user could see, with children indented by two spaces so that a
// group and an asset of the same name stay distinct. A hidden group is skipped with its children,
// since their own hidden flags need not be set.
QStringList visible_texts(const QTreeWidget& tree)
{
    QStringList texts;
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree.topLevelItem(g);
        if (group->isHidden()) {
            continue;
        }
        texts << group->text(0);
        for (int i = 0; i < group->childCount(); ++i) {
            if (!group->child(i)->isHidden()) {
                texts << "  " + group->child(i)->text(0);
            }
        }
    }
    return texts;
}

TEST(AssetLayersTest, GroupsMarksColoursDetailAndExpansion)
{
    // The root assets are deliberately not adjacent: A001 comes between them, yet all three must
    // land in one group in their input order.
    std::vector<AssetRecord> assets = {
        asset("", "notes", "", 2048, true),
        asset("A001", "clip.mov", ".mov", 1536, true),
        asset("", "Stra\u00DFe.WAV", ".wav", 10, false),
        asset("", "name.", ".", 0, true),
    };
    // Six more groups bring the total to eight (root, A001, G0 to G5), enough to pass the limit of
    // five groups that start open.
    for (int i = 0; i < 6; ++i) {
        assets.push_back(asset(QStringLiteral("G%1").arg(i), "f.png", ".png", 1, true));
    }
    QTreeWidget tree;
    fill_asset_tree(tree, assets);

    ASSERT_EQ(tree.topLevelItemCount(), 8);
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "Project Root") << "groups appear in order of first appearance";
    EXPECT_EQ(root->foreground(0).color(), QColor("#8B8E90"));
    // The missing path is what lets other code tell a group row from an asset row.
    EXPECT_TRUE(root->data(0, ASSET_PATH_ROLE).isNull()) << "groups carry no key";
    ASSERT_EQ(root->childCount(), 3);
    // A lone dot as extension is treated like an empty one, so both show FILE instead of a blank
    // type.
    EXPECT_EQ(root->child(2)->data(0, ASSET_DETAIL_ROLE).toString(), "FILE  \u2022  0.0 B");
    EXPECT_EQ(root->child(0)->text(0), "\u25CF  notes");
    // Sizes step by 1024: 2048 bytes read as 2.0 KB and 1536 as 1.5 KB, while 0 stays in bytes.
    EXPECT_EQ(root->child(0)->data(0, ASSET_DETAIL_ROLE).toString(), "FILE  \u2022  2.0 KB");
    EXPECT_EQ(root->child(0)->foreground(0).color(), QColor("#BFC1C2"));
    // The hollow circle and the reddish colour mark an asset with is_present false; present ones
    // get the filled circle.
    EXPECT_EQ(root->child(1)->text(0), "\u25CB  Stra\u00DFe.WAV");
    EXPECT_EQ(root->child(1)->foreground(0).color(), QColor("#A66B6F"));
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->data(0, ASSET_PATH_ROLE).toString(), "A001/clip.mov");
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->data(0, ASSET_DETAIL_ROLE).toString(), "MOV  \u2022  1.5 KB");
    // Indexes 0 to 4 start open and 5 to 7 start closed.
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        EXPECT_EQ(tree.topLevelItem(g)->isExpanded(), g < 5) << g;
    }
}

TEST(AssetLayersTest, FilterFoldsCaseMatchesTheWholeTextAndHidesEmptyGroups)
{
    QTreeWidget tree;
    fill_asset_tree(tree, {asset("", "STRASSE.wav", ".wav", 1, true), asset("A001", "clip.mov", ".mov", 1, false),
                           asset("A001", "take.mov", ".mov", 1, true)});
    const QStringList everything = visible_texts(tree);

    // The first needle needs trimming and full case folding, where the sharp s equals "ss"; plain
    // lower-casing would miss STRASSE. The second includes the circle, which shows that the match
    // runs on the displayed text and not on the file name.
    const struct {
        const char* needle;
        QStringList shown;
    } cases[] = {
        {"  stra\u00DFe ", {"Project Root", "  \u25CF  STRASSE.wav"}},
        {"\u25CB  clip", {"A001", "  \u25CB  clip.mov"}},
        {"MOV", {"A001", "  \u25CB  clip.mov", "  \u25CF  take.mov"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        filter_asset_tree(tree, QString::fromUtf8(c.needle));
        EXPECT_EQ(visible_texts(tree), c.shown) << c.needle;
    }
    // A needle of blanks alone trims to nothing and counts as no filter.
    filter_asset_tree(tree, "  ");
    EXPECT_EQ(visible_texts(tree), everything);
}

// While a filter is active every group holding a match is open, collapsed
// ones included; clearing the filter puts each group back as it was.
TEST(AssetLayersTest, FilterOpensTheGroupsHoldingMatchesAndClearingRestoresThem)
{
    std::vector<AssetRecord> assets;
    for (int g = 0; g < 7; ++g) {
        const QString group = QStringLiteral("Stills/Day%1").arg(g);
        assets.push_back(asset(group, QStringLiteral("take%1.mov").arg(g), ".mov", 1, true));
        // Only groups 1, 3 and 5 get a png, so a png filter has to hide the even groups entirely.
        if (g % 2 == 1) {
            assets.push_back(asset(group, QStringLiteral("frame%1.png").arg(g), ".png", 1, true));
        }
    }
    QTreeWidget tree;
    fill_asset_tree(tree, assets);
    tree.topLevelItem(1)->setExpanded(false);  // the operator closed one
    const auto expanded = [&tree] {
        QList<bool> states;
        for (int g = 0; g < tree.topLevelItemCount(); ++g) {
            states << tree.topLevelItem(g)->isExpanded();
        }
        return states;
    };
    const QList<bool> before = expanded();
    // Group 1 is closed by hand, and 5 and 6 because they lie past the first five; the filter must
    // be able to open both kinds.
    ASSERT_EQ(before, QList<bool>({true, false, true, true, true, false, false}));

    // The needles are applied one after another without clearing in between, so the state to
    // restore is the one from before the first needle, not the one left by the previous needle.
    const struct {
        const char* needle;
        QList<bool> shown;  // groups not hidden
        QList<int> open;    // groups that must be open
    } cases[] = {
        {"png", {false, true, false, true, false, true, false}, {1, 3, 5}},
        {"PNG", {false, true, false, true, false, true, false}, {1, 3, 5}},
        {"take6", {false, false, false, false, false, false, true}, {6}},
        {"frame5", {false, false, false, false, false, true, false}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        filter_asset_tree(tree, QString::fromUtf8(c.needle));
        for (int g = 0; g < tree.topLevelItemCount(); ++g) {
            EXPECT_EQ(!tree.topLevelItem(g)->isHidden(), c.shown[g]) << g;
        }
        for (const int g : c.open) {
            EXPECT_TRUE(tree.topLevelItem(g)->isExpanded()) << g;
            for (int i = 0; i < tree.topLevelItem(g)->childCount(); ++i) {
                const QTreeWidgetItem* item = tree.topLevelItem(g)->child(i);
                // An opened group may still hold hidden children: for "png", group 3 shows
                // frame3.png and hides take3.mov.
                if (!item->isHidden()) {
                    EXPECT_TRUE(item->text(0).contains(QString::fromUtf8(c.needle), Qt::CaseInsensitive));
                }
            }
        }
    }
    filter_asset_tree(tree, "");
    EXPECT_EQ(expanded(), before);
    // A second round remembers the state from before that round.
    tree.topLevelItem(0)->setExpanded(false);
    // Group 0 was open in the first round and is closed now. Had the old snapshot been kept,
    // clearing this filter would open it again.
    filter_asset_tree(tree, "take0");
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    filter_asset_tree(tree, " ");
    EXPECT_FALSE(tree.topLevelItem(0)->isExpanded());
}

// Members are built in this order and destroyed in reverse: the directory exists before the
// container puts its data there and is removed only after the container is gone, and the scripted
// answers outlive the scope built on them.
class WorkspaceRoutingTest : public ::testing::Test {
protected:
    tsvo::testing::TempDir dir;
    ScriptedPrompts answers;
    ScopedPrompts scoped{answers};
    ApplicationContainer container{dir / "data"};
};

TEST_F(WorkspaceRoutingTest, RefreshReadsTheIndexAndAClickedAssetReachesThePreview)
{
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip.mov", "frames");
    tsvo::testing::write_file(dir / "Shoot" / "slate.txt", "x");
    ApplicationContainer fresh{dir / "fresh-data"};
    MainWindow window(fresh);
    AssetLayers layers(fresh, window);
    QTreeWidget* tree = window.asset_layers()->tree();
    // Without a project there is nothing to load, so the result is checked at once, with no wait.
    layers.refresh_assets();
    EXPECT_EQ(tree->topLevelItemCount(), 0) << "no project, no layers";

    const Project project = fresh.create_project(dir / "Shoot", "Shoot");
    // The scan fills the index before the window gets the project; the layers list what is
    // indexed, so the order matters for the count of two.
    fresh.scanner->scan(project);
    window.set_project(project);
    // wait_until tests its condition before waiting, so this relies on the load having begun by
    // the time set_project returns.
    ASSERT_TRUE(wait_until([&] { return !layers.loading(); }));
    EXPECT_EQ(layers.indexed_assets().size(), 2u) << "a project switch refreshes the layers";
    window.run_operation(WindowOperation::refresh_assets);
    ASSERT_TRUE(wait_until([&] { return !layers.loading(); }));
    EXPECT_EQ(layers.indexed_assets().size(), 2u);
    EXPECT_EQ(window.asset_layers()->header()->detail_label()->text(), "2");
    EXPECT_EQ(window.preview_panel()->status_label()->text(), "2 INDEXED ASSETS");

    // Setting the text is enough to filter; the test never calls the filter itself.
    window.asset_layers()->search()->setText("slate");
    EXPECT_EQ(visible_texts(*tree), (QStringList{"Project Root", "  \u25CF  slate.txt"}));
    layers.refresh_assets();
    ASSERT_TRUE(wait_until([&] { return !layers.loading(); }));
    // Four rows are two groups plus two assets, so the "slate" filter no longer hides anything
    // after the rebuild.
    EXPECT_EQ(visible_texts(*tree).size(), 4) << "a rebuild shows every item again";

    layers.preview_item(tree->topLevelItem(0));
    EXPECT_EQ(window.preview_panel()->status_label()->text(), "2 INDEXED ASSETS") << "groups are ignored";
    const QTreeWidgetItem* clip = tree->topLevelItem(1)->child(0);
    ASSERT_EQ(clip->data(0, ASSET_PATH_ROLE).toString(), "A001/clip.mov");
    // Making the row current has to reach the preview by itself, since preview_item is not called
    // here. The cast is needed because setCurrentItem takes a non-const item.
    tree->setCurrentItem(const_cast<QTreeWidgetItem*>(clip));  // as a click or the arrow keys select it
    EXPECT_EQ(window.preview_panel()->status_label()->text(), "A001/clip.mov");
}

TEST_F(WorkspaceRoutingTest, DropsOpenTheFirstProjectElseGoToSmartAssignElseAreRefused)
{
    fs::create_directories(dir / "Loose");
    tsvo::testing::write_file(dir / "clip.mov", "x");
    // A .tsvo folder inside is enough for a directory to be classified as a project; Loose has
    // none.
    fs::create_directories(dir / "First" / ".tsvo");
    fs::create_directories(dir / "Second" / ".tsvo");
    const std::vector<fs::path> loose = {dir / "clip.mov", dir / "Loose"};
    const std::vector<fs::path> mixed = {dir / "clip.mov", dir / "First", dir / "Second"};

    using Kind = DropDecision::Kind;
    // The second argument says whether a project is open. A project folder among the paths wins
    // even when none is open, and the first in list order is taken.
    EXPECT_EQ(classify_drop(mixed, false), (DropDecision{.kind = Kind::open_project, .project = dir / "First"}));
    EXPECT_EQ(classify_drop(loose, true), (DropDecision{.kind = Kind::smart_assign, .paths = loose}));
    EXPECT_EQ(classify_drop(loose, false).kind, Kind::no_project);
    // An empty drop is refused even with a project open, so Smart Assign never gets an empty list.
    EXPECT_EQ(classify_drop({}, true).kind, Kind::no_project);
    EXPECT_EQ(local_drop_paths({QUrl("https://example.com/a.mov"), QUrl::fromLocalFile("/tmp/b.mov")}),
              std::vector<fs::path>{"/tmp/b.mov"});

    // Through the window: loose files without a project are refused with a box.
    MainWindow window(container);
    WorkerSet workers;
    ProjectLoader loader(container, window, workers);
    DropRouter router(window, loader);
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/a.mov")});
    QDragEnterEvent offered_remote(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    // event() is protected in the widget classes but public in QObject, so the cast makes it
    // callable while the virtual call still reaches the window's own handler.
    static_cast<QObject&>(window).event(&offered_remote);
    EXPECT_FALSE(offered_remote.isAccepted()) << "only local files and folders are taken";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "clip.mov").string()))});
    QDragEnterEvent offered(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(window).event(&offered);
    // The drag is accepted although no project is open; the refusal comes only at the drop, where
    // a message can explain it.
    EXPECT_TRUE(offered.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(window).event(&drop);
    EXPECT_FALSE(drop.isAccepted());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].text, "No active Production Vexo project");
    EXPECT_EQ(answers.messages[0].informative_text,
              "Open a Production Vexo project before dropping assets for Smart Assign.");

    // A dropped project folder opens, the other items are ignored.
    fs::create_directories(dir / "Made");
    // This has to be a real project and not a bare .tsvo folder, because it is actually opened,
    // and by a container with separate data.
    const Project made = container.create_project(dir / "Made", "Made");
    ApplicationContainer fresh{dir / "fresh-data"};
    MainWindow other(fresh);
    ProjectLoader other_loader(fresh, other, workers);
    DropRouter other_router(other, other_loader);
    // A true result only says that the drop was taken; the project arrives later, hence the wait.
    EXPECT_TRUE(other_router.drop({QUrl::fromLocalFile(QString::fromStdString((dir / "clip.mov").string())),
                                   QUrl::fromLocalFile(QString::fromStdString(made.root.string()))}));
    ASSERT_TRUE(wait_until([&] { return other.project().has_value(); }));
    EXPECT_EQ(other.project()->root, made.root);
}

TEST_F(WorkspaceRoutingTest, LoadingDisablesRequestsAndAFailureRestoresTheIndicator)
{
    MainWindow window(container);
    WorkerSet workers;
    ProjectLoader loader(container, window, workers);
    const fs::path not_a_project = dir / "plain";
    fs::create_directories(not_a_project);

    loader.open_project(not_a_project);
    // The loading state, the disabled buttons and the indicator are checked before the event loop
    // runs again, so open_project must set them before it returns.
    EXPECT_TRUE(loader.is_loading());
    EXPECT_FALSE(window.title_bar()->open_button()->isEnabled());
    EXPECT_FALSE(window.title_bar()->create_button()->isEnabled());
    EXPECT_EQ(window.title_bar()->status_indicator()->text(), "VALIDATING VEXO");
    loader.open_project(not_a_project);  // ignored while loading
    // The window's own operations must be blocked as well as its buttons, since they can be run
    // without a click.
    window.run_operation(WindowOperation::create_project);
    window.run_operation(WindowOperation::open_project);
    EXPECT_TRUE(answers.file_requests.empty()) << "no folder is asked for while loading";

    ASSERT_TRUE(wait_until([&] { return !loader.is_loading(); }));
    // The indicator returns to what fits the window's state: READY here, as no project was open,
    // and CONNECTED further down, where one was.
    EXPECT_EQ(window.title_bar()->status_indicator()->text(), "READY");
    EXPECT_TRUE(window.title_bar()->open_button()->isEnabled());
    ASSERT_EQ(answers.messages.size(), 1u) << "one request ran, the second was ignored";
    EXPECT_EQ(answers.messages[0].text, "This project could not be opened");

    fs::create_directories(dir / "Made");
    const Project made = container.create_project(dir / "Made", "Made");
    loader.open_project(made.root);
    ASSERT_TRUE(wait_until([&] { return !loader.is_loading(); }));
    EXPECT_EQ(window.project()->root, made.root);
    loader.open_project(not_a_project);
    ASSERT_TRUE(wait_until([&] { return !loader.is_loading(); }));
    EXPECT_EQ(window.title_bar()->status_indicator()->text(), "CONNECTED");
    EXPECT_EQ(window.project()->root, made.root) << "a failed open keeps the open project";
}

TEST_F(WorkspaceRoutingTest, OpeningSaysWhatItPutRightOfAnInterruptedRename)
{
    MainWindow window(container);
    WorkerSet workers;
    ProjectLoader loader(container, window, workers);
    fs::create_directories(dir / "Killed");
    const Project killed = container.create_project(dir / "Killed", "Killed");
    // An operation that is begun and never finished stands for a process killed halfway. No file
    // was renamed under it, so the message reports 0 files.
    const QString serial = container.history->begin(killed, "rename_batch", "Prepare Rename Vexo batch");
    loader.open_project(killed.root);
    ASSERT_TRUE(wait_until([&] { return !loader.is_loading(); }));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Project opened and all databases validated; interrupted rename_batch " + serial +
                  " put right: 0 file(s) returned to their previous names");
    // Putting things right also closes the record, so the operation does not stay open in the
    // history.
    EXPECT_EQ(container.history->find_operation(killed, serial)->status, "failed");
}

TEST_F(WorkspaceRoutingTest, ClosingAsksWhileWorkRunsAndWaitsForItOnClose)
{
    MainWindow window(container);
    WorkerSet workers;
    // The guard runs on each close() and decides whether the window may go.
    window.set_close_guard([&] { return confirm_close(workers, &window, {}); });
    window.show();
    // Written on the worker's thread and read on this one, so it has to be atomic.
    std::atomic<bool> finished{false};
    workers.start_function(
        [&]() -> QVariant {
            // Long enough for the work to be still running at both close attempts, which the
            // scripted answers make almost instant.
            std::this_thread::sleep_for(300ms);
            finished = true;
            return {};
        },
        nullptr, nullptr);

    // Queued first because close() asks the question and takes the answer before it returns.
    answers.message_answers.push_back(QMessageBox::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(answers.messages.size(), 1u);
    const MessageRequest& question = answers.messages[0];
    EXPECT_EQ(question.title, "Background work is active");
    EXPECT_EQ(question.text, "Cancel active work and close Tessivar Production Vexo?");
    EXPECT_EQ(question.buttons, QMessageBox::Cancel | QMessageBox::Close);
    // Cancel is the default, so pressing Enter without reading keeps the window and the work.
    EXPECT_EQ(question.default_button, QMessageBox::Cancel);

    answers.message_answers.push_back(QMessageBox::Close);
    // The work is still running, so the question comes again; this time close() returns only once
    // the function has ended, which the flag confirms.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(finished.load()) << "the window closed only after the work finished";
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tsvo::ui
