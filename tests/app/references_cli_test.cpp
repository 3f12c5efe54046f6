/*
 * Drives the references command end to end over small project files, checking the printed text,
 * the JSON form and the exit status together. The runs go from an edit list with one findable
 * clip, through a file of no known format, to paths that must be refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

using tsvo::testing::write_file;

TEST(ReferencesCliTest, ListsTheMediaOfAProjectFile)
{
    tsvo::testing::TempDir dir;
    write_file(dir / "card/A001.mov", "x");
    // The clip path points at a folder that is absent, so only the --root folder can bring
    // A001.mov online; the reel name A001C003 is listed as a second dependency and stays missing.
    write_file(dir / "cut.edl", "001  A001C003 V C\n* FROM CLIP NAME: /Volumes/Gone/A001.mov\n");
    const Result listed = run_cli({"references", text(dir / "cut.edl"), "--root", text(dir / "card")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "EDL Parser: 2 dependencies, 1 online, 1 missing\n"
                          "Online\tCamera\t95\t/Volumes/Gone/A001.mov\t" +
                              (std::filesystem::canonical(dir / "card/A001.mov")).string() +
                              "\n"
                              "Missing\tUnknown References\t35\tA001C003\n");
    const auto json = nlohmann::json::parse(run_cli({"references", text(dir / "cut.edl"), "--json"}).out);
    EXPECT_EQ(json["dependencies"][1]["metadata"]["note"], "Reel names may require drive search before relink.");

    // Any regular file is analysed; anything else is refused unopened.
    write_file(dir / "noise.bin", std::string("\0\x01\xFF", 3));
    // The length 3 is given because the bytes begin with a null, which would otherwise end the
    // string at once.
    EXPECT_EQ(run_cli({"references", text(dir / "noise.bin")}).out, "Generic Project Parser: 0 dependencies, 0 online, 0 missing\n");
    // Opening a FIFO for reading blocks until a writer comes, so a command that opened it would
    // hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
    for (const char* name : {"pipe.xml", "card", "missing.xml"}) {
        const Result refused = run_cli({"references", text(dir / name)});
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_EQ(refused.err, "Not a readable project file: " + (dir / name).string() + "\n");
    }
    EXPECT_EQ(run_cli({"references"}).status, 2);
}

} // namespace
} // namespace tsvo::cli
