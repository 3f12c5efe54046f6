/*
 * Pins how source files are gathered into rename groups. The basis is a text chosen from a path
 * and its metadata, the group id is a hash of the project and that text, and the grouping applies
 * both to a list of files. Files therefore share a group exactly when their basis texts match,
 * which is why these cases dwell on how the text is trimmed and folded.
 */
#include <gtest/gtest.h>

#include <map>

#include <QStringList>

#include "services/rename/asset_groups.hpp"

namespace tsvo::rename {
namespace {

// The sources are tried in order: the clip id, the UMID when the clip id is blank, a timecode
// paired with a camera, and last the folder and name.
TEST(AssetGroupsTest, BasisComesFromIdentityMetadataElseFolderAndName)
{
    struct Case {
        const char* path;
        const char* metadata;
        const char* text;
        const char* name;
        // 100 for a clip identity, 98 for timecode with camera, 95 for folder and name.
        double confidence;
    };
    // Values are trimmed and lower-cased, and a number counts as text. A timecode without a
    // camera, a null clip id or metadata that is not an object falls through to folder and name.
    // There the root folder is written as ".", sharp s folds to "ss", only the last extension is
    // cut (shot.0001.exr gives shot.0001) and a leading dot starts no extension.
    const Case cases[] = {
        {"DAY1/A001.MOV", R"({"clip_id": " A001C003 ", "umid": "u"})", "metadata:clip:a001c003", "metadata", 100},
        {"DAY1/A001.MOV", R"({"clip_id": "  ", "umid": "UMID-1"})", "metadata:clip:umid-1", "metadata", 100},
        {"DAY1/A001.MOV", R"({"clip_id": 42})", "metadata:clip:42", "metadata", 100},
        {"DAY1/A001.MOV", R"({"timecode": "01:00:00:00", "camera": "A"})", "metadata:timecode:a|01:00:00:00",
         "metadata", 98},
        {"DAY1/A001.MOV", R"({"start_timecode": "10:00", "camera_id": "Cam B", "timecode": ""})",
         "metadata:timecode:cam b|10:00", "metadata", 98},
        {"DAY1/A001.MOV", R"({"timecode": "01:00:00:00"})", "filename+folder:day1|a001", "filename+folder", 95},
        {"DAY1/A001.MOV", R"({"clip_id": null})", "filename+folder:day1|a001", "filename+folder", 95},
        {"DAY1/A001.MOV", R"(["clip_id"])", "filename+folder:day1|a001", "filename+folder", 95},
        {"Stra\xc3\x9f" "e.wav", "{}", "filename+folder:.|strasse", "filename+folder", 95},
        {"a/b/shot.0001.exr", "{}", "filename+folder:a/b|shot.0001", "filename+folder", 95},
        {"a/.hidden", "{}", "filename+folder:a|.hidden", "filename+folder", 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.metadata);
        const GroupBasis basis = choose_group_basis(QString::fromUtf8(c.path), nlohmann::json::parse(c.metadata));
        EXPECT_EQ(basis, (GroupBasis{QString::fromUtf8(c.text), c.name, c.confidence}));
    }
}

// The hashed name is the project, a bar and the basis, so an empty project with "x" gives "|x".
TEST(AssetGroupsTest, GroupIdIsTheNameBasedUuidOfProjectAndBasis)
{
    EXPECT_EQ(group_id_for("p1", "filename+folder:.|a001"), group_id_for("p1", "filename+folder:.|a001"));
    EXPECT_NE(group_id_for("p1", "filename+folder:.|a001"), group_id_for("p2", "filename+folder:.|a001"));
    // RFC 4122 version 5 of "|x" in the URL namespace.
    EXPECT_EQ(group_id_for("", "x"), QStringLiteral("90f7deaf-dc3b-5571-bb97-5cbfef082f8d"));
}

TEST(AssetGroupsTest, GroupsAreOrderedByIdAndMembersByExtension)
{
    const std::vector<SourceFile> files = {
        {"A001.xml", {}}, {"A001.wav", {}}, {"STRASSE.mov", {}}, {"A001.MOV", {}},
        {"Stra\u00dfe.wav", {}}, {"shot_0001.exr", {}}, {"shot_0002.exr", {}}, {"a001.WAV", {}},
    };
    // One empty object for each file, at the same index, so each basis comes from folder and name.
    const std::vector<nlohmann::json> metadata(files.size(), nlohmann::json::object());
    const auto groups = group_files("p", files, metadata);
    ASSERT_EQ(groups.size(), 4u);
    // The strict comparison also rules out two groups with the same id.
    for (std::size_t i = 1; i < groups.size(); ++i) {
        EXPECT_LT(groups[i - 1].group_id, groups[i].group_id);
    }
    // Ids are hashes and their order says nothing to a reader, so the members are looked up by
    // basis text.
    std::map<QString, QStringList> members;
    for (const auto& group : groups) {
        QStringList paths;
        for (const auto& member : group.members) {
            paths.append(member.relative_path);
        }
        members[group.basis.text] = paths;
    }
    // The extension is compared without case, giving mov, wav, wav, xml.
    EXPECT_EQ(members["filename+folder:.|a001"], (QStringList{"A001.MOV", "A001.wav", "a001.WAV", "A001.xml"}));
    EXPECT_EQ(members["filename+folder:.|strasse"], (QStringList{"STRASSE.mov", "Stra\u00dfe.wav"}));
    EXPECT_EQ(members["filename+folder:.|shot_0001"], QStringList{"shot_0001.exr"});
    EXPECT_EQ(members["filename+folder:.|shot_0002"], QStringList{"shot_0002.exr"});
}

} // namespace
} // namespace tsvo::rename
