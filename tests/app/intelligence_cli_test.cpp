/*
 * Exercises the classify and analyze commands at the level of their Command objects, and the
 * module that stands in front of the intelligence engine. The fixture parses arguments and runs a
 * command against string streams, so the tests see what it prints without starting a process. The
 * module test swaps in an engine that echoes its arguments, which makes the forwarded values
 * visible in the results.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "database/project_database_foundation.hpp"
#include "modules/intelligence_module.hpp"
#include "support/temp_dir.hpp"
#include "tsvo/command.hpp"

namespace tsvo::cli {

// These have to be declared outside the unnamed namespace; inside it they would name separate
// functions local to this file and fail to link.
Command analyze_command();
Command classify_command();

namespace {

class IntelligenceCliTest : public ::testing::Test {
protected:
    // Parses the arguments as the command line does and runs the command;
    // returns what it printed.
    std::string run(const Command& command, QStringList arguments)
    {
        QCommandLineParser parser;
        command.declare_options(parser);
        // QCommandLineParser takes the first element as the program's name and skips it, so
        // without this the first real argument would be lost.
        arguments.prepend("tsvo " + command.name);
        EXPECT_TRUE(parser.parse(arguments)) << parser.errorText().toStdString();
        std::ostringstream out;
        std::ostringstream err;
        Context context(out, err, Environment{state / "data"});
        // EXPECT is used because ASSERT needs a function returning void. Commands that should fail
        // can't go through this helper.
        EXPECT_EQ(command.run(parser, context), EXIT_OK);
        return out.str();
    }

    static QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    // Kept apart from dir, so whatever a command stores in its environment doesn't land among the
    // files being examined.
    tsvo::testing::TempDir state;
    tsvo::testing::TempDir dir;
};

TEST_F(IntelligenceCliTest, ClassifyPrintsCategoryConfidenceEvidenceAndMetadata)
{
    const auto file = dir / "Sound" / "take.wav";
    // The content is no valid WAV, so the expected result must come from the extension and from
    // the folder name "Sound", which shows up as a lower-case hint.
    tsvo::testing::write_file(file, "not a wave header");
    EXPECT_EQ(classify_command().name, "classify");

    const auto json = nlohmann::json::parse(run(classify_command(), {text(file), "--json"}));
    EXPECT_EQ(json["path"], file.string());
    EXPECT_EQ(json["category"], "Audio");
    EXPECT_EQ(json["confidence"], 92.0);
    EXPECT_EQ(json["evidence"], nlohmann::json::array({"extension .wav", "path hint sound"}));
    EXPECT_EQ(json["metadata"]["media_type"], "audio");

    const std::string plain = run(classify_command(), {text(file)});
    EXPECT_NE(plain.find("category: Audio\nconfidence: 92.0\nevidence: [\"extension .wav\",\"path hint sound\"]\n"),
              std::string::npos)
        << plain;

    // Set up by hand because run() expects success. The command reports a missing file by
    // throwing, not by returning a status.
    QCommandLineParser parser;
    classify_command().declare_options(parser);
    ASSERT_TRUE(parser.parse({"tsvo classify", text(dir / "missing.wav")}));
    std::ostringstream sink;
    Context context(sink, sink, Environment{state / "data"});
    EXPECT_THROW(classify_command().run(parser, context), OsError);
}

TEST_F(IntelligenceCliTest, AnalyzeCountsNewResultsOrPrintsThemAsJson)
{
    const Project project = db::ProjectDatabaseFoundation().create(dir.path(), "Night Shoot");
    tsvo::testing::write_file(dir / "A001.mov", "x");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "A001.mov").c_str(), &status), 0);
    // Adds the asset directly instead of running a scan. The row has to describe the real file:
    // size 1 for "x", and the modification time in nanoseconds, so 5 s and 20 ns would be stored
    // as 5000000020. The cast comes first to keep the product in 64 bits.
    db::ConnectionFactory().connect(project, "asset.db", [&](db::Connection& c) {
        c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
                  "first_seen_at, last_seen_at, scan_generation) VALUES ('A001.mov', 'A001.mov', '.mov', '', 1, ?, 0, "
                  "'now', 'now', 'g')",
                  {static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec});
    });
    EXPECT_EQ(analyze_command().name, "analyze");

    EXPECT_EQ(run(analyze_command(), {text(dir.path())}), "Analysed 1 asset.\n");
    // The first run stored its result, so the unchanged asset is not counted again. Zero also
    // takes the plural.
    EXPECT_EQ(run(analyze_command(), {text(dir.path())}), "Analysed 0 assets.\n");

    // Without its stored result the asset counts as new again, which gives the JSON run something
    // to print.
    db::ConnectionFactory().connect(project, "asset.db",
                                    [](db::Connection& c) { c.execute("DELETE FROM asset_intelligence"); });
    const auto json = nlohmann::json::parse(run(analyze_command(), {text(dir.path()), "--json"}));
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["relative_path"], "A001.mov");
    EXPECT_EQ(json[0]["category"], "Camera");
    EXPECT_EQ(json[0]["metadata"]["container"], "MOV");
}

// An engine that records what the façade hands it.
class RecordingIntelligence : public IntelligenceContract {
public:
    Classification classify(const std::filesystem::path&) const override { return {}; }
    AssetIntelligence analyze_path(const std::filesystem::path& path,
                                   const std::optional<QString>& relative_path) const override
    {
        // Echoes the relative path if one was given and the full path otherwise, so the caller can
        // tell which arguments arrived.
        return AssetIntelligence{relative_path.value_or(QString::fromStdString(path.string()))};
    }
    std::vector<AssetIntelligence> analyze_project(const Project&, const AnalysisProgress& progress) const override
    {
        progress_given = static_cast<bool>(progress);
        return {AssetIntelligence{"analysed"}};
    }
    std::vector<AssetIntelligence> list(const Project&, std::int64_t limit) const override
    {
        return {AssetIntelligence{QString::number(limit)}};
    }

    // Mutable because analyze_project is const. It starts as true, so reading false later proves
    // that the call reached the engine and brought no callback.
    mutable bool progress_given = true;
};

TEST(IntelligenceModuleTest, ForwardsToItsEngine)
{
    const auto engine = std::make_shared<RecordingIntelligence>();
    const IntelligenceModule module(engine);
    EXPECT_EQ(module.module_id(), "asset-intelligence");
    EXPECT_EQ(module.display_name(), QStringLiteral("Film Asset Intelligence\u2122"));
    EXPECT_EQ(module.analyze_path("/a/b.mov").relative_path, "/a/b.mov");
    EXPECT_EQ(module.analyze_path("/a/b.mov", QString("b.mov")).relative_path, "b.mov");
    EXPECT_EQ(module.analyze_project(Project{}).at(0).relative_path, "analysed");
    EXPECT_FALSE(engine->progress_given);
    // The engine returns the limit as text, which reveals the module's default of 2000 when the
    // caller names none.
    EXPECT_EQ(module.list(Project{}).at(0).relative_path, "2000");
    EXPECT_EQ(module.list(Project{}, 7).at(0).relative_path, "7");
}

} // namespace
} // namespace tsvo::cli
