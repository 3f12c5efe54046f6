/*
 * Checks the hash, copy and move commands, first through run_cli with small files whose digests
 * are known, then by running the real program on a large file and signalling it in mid-copy. The
 * small cases pin down exact output, exit codes and the state of source and target after a
 * refusal. The process cases wait for the copy's hidden temporary before they send SIGKILL or
 * SIGINT, so the signal arrives once the copy has started writing beside its target.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "cli_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

const std::string CLIP_SHA256 = "67905ad3cc2dd52b1f5f6a6d2814de0396618b29b4238b9af5207aeb69936e6d";   // of "clip"
const std::string EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string UNVERIFIED = "Destination verification failed; source was preserved.\n";

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the expected message from the same OsError type the program code has, so the tests don't
// spell out the system's wording for an error number.
std::string system_text(int error_number, const fs::path& path)
{
    return std::string(OsError::from_errno(error_number, path.string()).what()) + "\n";
}

TEST(FileCli, HashPrintsWhatSha256sumPrintsAndGoesOnPastUnreadableFiles)
{
    const TempDir dir;
    write_file(dir / "A001 C003.mov", "clip");
    write_file(dir / "empty.wav", "");
    write_file(dir / "back\\slash.txt", "clip");
    const fs::path missing = dir / "missing.mov";

    // The missing file stands second on purpose of the check: the files after it must still be
    // hashed, while the exit status becomes 1.
    const Result plain = run_cli({"hash", text(dir / "A001 C003.mov"), text(missing), text(dir / "empty.wav"),
                                  text(dir / "back\\slash.txt")});
    EXPECT_EQ(plain.status, 1);
    // As sha256sum does, a name holding a backslash is printed with the backslash doubled and the
    // whole line marked by a leading one. The file has one backslash on disk and two in the
    // output.
    EXPECT_EQ(plain.out, CLIP_SHA256 + "  " + (dir / "A001 C003.mov").string() + "\n"   //
                             + EMPTY_SHA256 + "  " + (dir / "empty.wav").string() + "\n"   //
                             + "\\" + CLIP_SHA256 + "  " + dir.path().string() + "/back\\\\slash.txt\n");
    EXPECT_EQ(plain.err, "tsvo hash: " + system_text(ENOENT, missing));

    const Result json = run_cli({"hash", text(dir / "empty.wav"), text(dir / "A001 C003.mov"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Records follow the order of the arguments, so the empty file comes first here.
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(R"([{"path": ")" + (dir / "empty.wav").string() + R"(", "sha256": ")" + EMPTY_SHA256
                                    + R"(", "size": 0}, {"path": ")" + (dir / "A001 C003.mov").string()
                                    + R"(", "sha256": ")" + CLIP_SHA256 + R"(", "size": 4}])"));
}

TEST(FileCli, CopyPrintsTheVerifiedDigestAndNeverReplaces)
{
    const TempDir dir;
    const fs::path source = dir / "card" / "A001.mov";
    const fs::path target = dir / "shoot" / "day 1" / "A001.mov";
    write_file(source, "clip");
    ::chmod(source.c_str(), 0640);

    // Neither "shoot" nor "day 1" exists yet, so the copy has to create the target's folders
    // itself.
    const Result copied = run_cli({"copy", text(source), text(target)});
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, CLIP_SHA256 + "  " + target.string() + "\n");
    EXPECT_EQ(read_file(target), "clip");
    // The mode was set explicitly on the source, so a match shows that it was carried over and not
    // left to the umask.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

    const fs::path second = dir / "shoot" / "A001 copy.mov";
    const Result json = run_cli({"copy", text(source), text(second), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), (nlohmann::json{{"source", source.string()},
                                                               {"target", second.string()},
                                                               {"sha256", CLIP_SHA256},
                                                               {"size", 4}}));

    // The source now differs from the first copy, so a target that had been replaced would no
    // longer read "clip".
    write_file(source, "another take");
    const Result refused = run_cli({"copy", text(source), text(target)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, system_text(EEXIST, target));
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(read_file(target), "clip");

    const Result folder = run_cli({"copy", text(dir / "card"), text(dir / "elsewhere")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "Only regular files can be copied safely: card\n");
    // The folder is refused before anything is created under the target's name.
    EXPECT_FALSE(exists_no_follow(dir / "elsewhere"));
}

TEST(FileCli, MoveRefusesAndKeepsTheSourceUnlessTheTargetIsVerified)
{
    const TempDir dir;
    const fs::path source = dir / "A001.mov";
    write_file(source, "clip");
    write_file(dir / "taken.mov", "theirs");

    struct Case {
        const char* name;
        QStringList arguments;
        std::string err;
    };
    // The second digest has the right length and valid hex digits, so it passes argument parsing
    // and is refused only when compared with the file's real digest.
    const Case refusals[] = {
        {"onto an existing file", {"move", text(source), text(dir / "taken.mov")},
         "A file already exists at the destination: taken.mov\n"},
        {"with another digest expected", {"move", text(source), text(dir / "new.mov"), "--expect", QString(64, 'a')},
         UNVERIFIED},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const Result result = run_cli(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        // After a refusal the source, the existing file and the free target name must all be as
        // before. The later cases depend on it, since they move the same source.
        EXPECT_EQ(read_file(source), "clip");
        EXPECT_EQ(read_file(dir / "taken.mov"), "theirs");
        EXPECT_FALSE(exists_no_follow(dir / "new.mov"));
    }

    // An upper-case digest is accepted, and the result still reports it in lower case. The target
    // is the name refused above, so this also needs that attempt to have left nothing there.
    const Result moved = run_cli({"move", text(source), text(dir / "new.mov"), "--expect",
                                  QString::fromStdString(CLIP_SHA256).toUpper(), "--json"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(nlohmann::json::parse(moved.out), (nlohmann::json{{"source", source.string()},
                                                                {"target", (dir / "new.mov").string()},
                                                                {"sha256", CLIP_SHA256},
                                                                {"size", 4}}));
    EXPECT_FALSE(exists_no_follow(source));
    EXPECT_EQ(read_file(dir / "new.mov"), "clip");
}

TEST(FileCli, BadUsageExitsWithTwo)
{
    const std::vector<QStringList> cases = {
        {"hash"},
        {"copy", "/a"},
        {"copy", "/a", "/b", "/c"},
        {"move", "/a"},
        {"move", "/a", "/b", "--expect", "abc"},
    };
    for (const auto& arguments : cases) {
        const Result result = run_cli(arguments);
        EXPECT_EQ(result.status, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(result.err.find("Usage: tsvo "), std::string::npos) << result.err;
    }
}

// The real program copying a file big enough to be caught mid-copy.
class CopyProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 128 MiB: one random MiB repeated, so writing it is quick.
        std::string block(1 << 20, '\0');
        std::mt19937 random(7);
        for (char& c : block) {
            c = static_cast<char>(random());
        }
        // The stream is local, so it is flushed and closed when SetUp returns, before a test
        // starts the copy. 128 blocks of 1,048,576 bytes make 134,217,728.
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < 128; ++i) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    // Starts `tsvo copy` and returns once its hidden temporary exists; false
    // when none showed up (the copy was over too soon).
    bool start_copy()
    {
        process = tsvo::testing::start_process({"copy", text(source), text(target)});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The copy creates the target's folder itself, and directory_iterator throws on a
            // missing one, so the folder has to be checked first on each pass.
            if (exists_no_follow(target.parent_path())) {
                for (const auto& entry : fs::directory_iterator(target.parent_path())) {
                    if (is_copy_temporary_name(entry.path().filename().string())) {
                        return true;
                    }
                }
            }
            // The short pause lets the loop notice the temporary early, while most of the file is
            // still to be copied.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Throws if the target's folder doesn't exist, so it is called only after start_copy has
    // returned true.
    std::vector<std::string> names_beside_target() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Must stay above source and target, whose initialisers use it: members are initialised in the
    // order of declaration.
    TempDir dir;
    fs::path source = dir / "A001.mov";
    fs::path target = dir / "shoot" / "A001.mov";
    std::unique_ptr<QProcess> process;
};

TEST_F(CopyProcessTest, AKilledCopyNeverLeavesAPartialFileUnderTheTargetsName)
{
    ASSERT_TRUE(start_copy());
    ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
    ASSERT_TRUE(process->waitForFinished(20000));
    // At most a hidden temporary; a target only if it was published whole
    // before the kill landed.
    if (exists_no_follow(target)) {
        // A target that exists must have the digest of the whole source; comparing sizes alone
        // could miss wrong content.
        EXPECT_EQ(sha256_file(target), sha256_file(source));
    }
    // SIGKILL leaves no time for cleaning up, so a leftover temporary is accepted here, unlike
    // after Ctrl-C.
    for (const std::string& name : names_beside_target()) {
        EXPECT_TRUE(name == "A001.mov" || is_copy_temporary_name(name)) << name;
    }
}

TEST_F(CopyProcessTest, CtrlCStopsTheCopyAndLeavesNothing)
{
    ASSERT_TRUE(start_copy());
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    ASSERT_TRUE(process->waitForFinished(20000));
    // The program must handle SIGINT and exit by itself, which gives it the chance to remove its
    // temporary.
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 1);
    EXPECT_EQ(process->readAllStandardError().toStdString(), "Copy cancelled by operator.\n");
    // Only the contents must be gone: the folder the copy created has to remain, or listing it
    // would throw.
    EXPECT_TRUE(names_beside_target().empty());
}

} // namespace
} // namespace tsvo::cli
