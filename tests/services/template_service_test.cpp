/*
 * Exercises TemplateService and the file reading beneath it on real files in a temporary folder.
 * Built-in templates come from code and are listed first; custom ones are JSON files whose names
 * derive from the template name, so two names that give the same file clash. The tests follow a
 * template through save, list, rename, duplicate, delete, import and export, and check that a
 * refused operation leaves the disk as it was. The later ones cover the size limit, very large
 * department lists and repeated JSON keys.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QUuid>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/production/production_types.hpp"
#include "services/bounded_file_read.hpp"
#include "services/template_service.hpp"
#include "support/temp_dir.hpp"
#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

const char* const INVALID_NAME = "Template names may contain letters, numbers, spaces, dots, dashes, and underscores.";
const char* const BUILTIN_REFUSED = "Built-in templates cannot be renamed or deleted.";

std::string read_text(const fs::path& path)
{
    // Binary mode keeps the bytes as they are, since tests compare whole files with exact text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The message of the UnsafeFileOperationError thrown by action, or a note
// saying what happened instead.
std::string refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UnsafeFileOperationError& error) {
        return error.what();
    } catch (const std::exception& error) {
        // An exception of another type becomes a text that equals no expected message, so the
        // comparison fails and shows what was thrown.
        return std::string("other exception: ") + error.what();
    }
    return "no exception";
}

// The errno of the OsError thrown by action, or -1.
int os_error(const std::function<void()>& action)
{
    // Only OsError is caught here. Another exception leaves this helper and fails the calling test
    // by itself.
    try {
        action();
    } catch (const OsError& error) {
        return error.error_number();
    }
    return -1;
}

// A template file as another installation would have written it, with
// changes applied as a JSON merge patch (null removes a key).
std::string template_file(const nlohmann::ordered_json& changes = nlohmann::ordered_json::object())
{
    // The nested braces make the object {"Camera":["Cards"]}, and dump() writes it without blanks.
    // Two tests search for exactly that text to put other departments in its place, so a change
    // here has to be made there too.
    nlohmann::ordered_json data = {
        {"created_at", "2024-01-02T03:04:05.000Z"},
        {"departments", {{"Camera", {"Cards"}}}},
        {"format", "Tessivar Production Vexo Project Template"},
        {"format_version", 1},
        {"name", "Night Crew"},
        {"project_type", "Documentary"},
        {"template_id", "0b6f5c3e-1111-4222-8333-944455556666"},
        {"updated_at", "2024-01-02T03:04:05.000Z"},
    };
    // A merge patch replaces plain values and arrays whole but merges objects key by key, so a
    // patch that gives departments another object changes just the keys it names.
    data.merge_patch(changes);
    return data.dump();
}

using Patch = nlohmann::ordered_json;

class TemplateServiceTest : public ::testing::Test {
protected:
    std::vector<ProjectTemplate> customs() const
    {
        // list() puts one built-in per project type in front, so skipping that many entries leaves
        // the custom templates in the order listed.
        const auto all = service.list();
        return {all.begin() + project_types().size(), all.end()};
    }

    tsvo::testing::TempDir dir;
    // Members are initialised in the order declared: folder needs dir, and service needs folder.
    // The folder is not created here, which lets tests prove that an operation wrote nothing by
    // checking that it is still missing.
    fs::path folder = dir / "resources" / "project_templates";
    TemplateService service{folder};
    DepartmentMap departments{{"Camera", {"Cards", "Reports"}}, {"Audio", {}}};
};

TEST(TemplateFileNameTest, SanitisesRunsOfOtherCharactersToOneDash)
{
    // A run of characters outside the kept set becomes one dash, so the blank, long dash and blank
    // in "Feature Film — Standard" give one. A plain dash is kept and ends a run, so "A - B" gives
    // three. Dashes at either end are removed, and accented letters are not kept, which turns
    // "Café Équipe" into Caf-quipe.
    const struct {
        QString name;
        QString file_name;
    } cases[] = {
        {"Feature Film \u2014 Standard", "Feature-Film-Standard.tsvo-template.json"},
        {"Night Crew", "Night-Crew.tsvo-template.json"},
        {"Night\u2014Crew", "Night-Crew.tsvo-template.json"},
        {"A - B", "A---B.tsvo-template.json"},
        {"v1.2_final-cut", "v1.2_final-cut.tsvo-template.json"},
        {"Caf\u00e9 \u00c9quipe", "Caf-quipe.tsvo-template.json"},
        {"--Edge--", "Edge.tsvo-template.json"},
        {" \u2014 x \u2014 ", "x.tsvo-template.json"},
        {"\U0001D49C\U0001D49Cz", "z.tsvo-template.json"},
        {"\u2014", ".tsvo-template.json"},
        {"", ".tsvo-template.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitised_template_file_name(c.name), c.file_name) << c.name.toStdString();
    }
}

TEST_F(TemplateServiceTest, BuiltinsComeFirstInTypeOrderAndAreNeverStored)
{
    const auto all = service.list();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(project_types().size()));
    // One built-in for each project type, at the same index as the type, with that type's own
    // departments.
    for (qsizetype i = 0; i < project_types().size(); ++i) {
        const QString& type = project_types().at(i);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].project_type, type);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].departments, department_map(type));
    }
    const ProjectTemplate vfx = builtin_template("VFX Only");
    // The identifier is the type in lower case with dashes for blanks, and the word builtin stands
    // in both time fields. The identifier and name checks below repeat this for the second type.
    EXPECT_EQ(vfx, (ProjectTemplate{"builtin-vfx-only", "VFX Only \u2014 Standard", "VFX Only",
                                    department_map("VFX Only"), "builtin", "builtin"}));
    EXPECT_EQ(all[1].template_id, "builtin-feature-film");
    EXPECT_EQ(all[1].name, "Feature Film \u2014 Standard");
    // Listing must work without the template folder and must not create it.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TemplateServiceTest, SaveWritesOneSortedIndentedFileAndListReadsItBack)
{
    // The blanks around the name are removed before it is stored, while the accented letter and
    // the long dash stay in it.
    const ProjectTemplate saved = service.save("  \u00c9quipe \u2014 Nuit ", "Feature Film", departments);

    EXPECT_EQ(saved.name, "\u00c9quipe \u2014 Nuit");
    EXPECT_EQ(saved.project_type, "Feature Film");
    EXPECT_EQ(saved.departments, departments);
    EXPECT_FALSE(QUuid::fromString(saved.template_id).isNull());
    // An identifier of 36 characters is 32 hexadecimal digits and 4 dashes, so it is stored
    // without the braces that QUuid adds by default.
    EXPECT_EQ(saved.template_id.size(), 36);
    EXPECT_EQ(saved.created_at, saved.updated_at);
    // Times have the form 2024-01-02T03:04:05.000Z, which is 24 characters.
    EXPECT_EQ(saved.created_at.size(), 24);

    // The accented first letter becomes a dash, which is then dropped from the start, so the file
    // name begins with quipe.
    const fs::path file = folder / "quipe-Nuit.tsvo-template.json";
    const std::string created = saved.created_at.toStdString();
    // The exact bytes matter: keys sorted at each level, two blanks of indentation, non-ASCII text
    // written unescaped and a line end at the close. Audio comes before Camera although the
    // fixture gives Camera first.
    EXPECT_EQ(read_text(file), "{\n"
                               "  \"created_at\": \"" + created + "\",\n"
                               "  \"departments\": {\n"
                               "    \"Audio\": [],\n"
                               "    \"Camera\": [\n"
                               "      \"Cards\",\n"
                               "      \"Reports\"\n"
                               "    ]\n"
                               "  },\n"
                               "  \"format\": \"Tessivar Production Vexo Project Template\",\n"
                               "  \"format_version\": 1,\n"
                               "  \"name\": \"\u00c9quipe \u2014 Nuit\",\n"
                               "  \"project_type\": \"Feature Film\",\n"
                               "  \"template_id\": \"" + saved.template_id.toStdString() + "\",\n"
                               "  \"updated_at\": \"" + created + "\"\n"
                               "}\n");
    // The template read back has its departments in the file's sorted order and still equals the
    // saved one, so comparing two department maps ignores key order. Tests that care about the
    // order compare keys() instead.
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{saved});
}

TEST_F(TemplateServiceTest, DepartmentsComeBackInFileOrderWithSubdepartmentOrderKept)
{
    // Neither the departments nor their subdepartments are in alphabetical order here. The
    // departments come back sorted because they are object keys in the file, while subdepartments
    // are array items and keep their places.
    const DepartmentMap structure_order{{"Camera", {"Reports", "Cards"}}, {"Audio", {"Sync", "ADR"}}, {"VFX", {}}};
    service.save("Ordered", "Movie", structure_order);

    const auto listed = customs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].departments.keys(), (QStringList{"Audio", "Camera", "VFX"}));
    EXPECT_EQ(listed[0].departments.at("Camera"), (QStringList{"Reports", "Cards"}));
    EXPECT_EQ(listed[0].departments.at("Audio"), (QStringList{"Sync", "ADR"}));
}

TEST_F(TemplateServiceTest, NameValidation)
{
    // This character lies outside the basic plane and takes two QChars, so the string has 160 of
    // them but 80 characters. It is valid, which shows that the limit of 80 counts characters and
    // not UTF-16 units.
    const QString astral_80 = QString("\U0001D49C").repeated(80);
    // Letters and digits of other scripts pass, such as Greek letters and an Arabic digit. The
    // long dash (U+2014) is allowed but the shorter en dash (U+2013) is not, and a tab does not
    // count as a blank.
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"", false},
        {"   ", false},
        {QString("a").repeated(81), false},
        {"a/b", false},
        {"a:b", false},
        {"tab\there", false},
        {"smile \U0001F600", false},
        {"en\u2013dash", false},
        {QString("a").repeated(80), true},
        {astral_80, true},
        {"\u03a9\u03bc\u03ad\u03b3\u03b1 2 \u0663", true},
        {"v1.2_final-cut \u2014 B", true},
    };
    int number = 0;
    for (const auto& c : cases) {
        // A distinct folder per case keeps valid names from clashing with each other.
        const TemplateService isolated(dir / std::to_string(number++));
        const std::string outcome = refusal([&] { isolated.save(c.name, "Movie", {}); });
        EXPECT_EQ(outcome, c.valid ? "no exception" : INVALID_NAME) << c.name.toStdString();
    }
    // Project types are matched with case: "Feature film" is not "Feature Film".
    EXPECT_EQ(refusal([&] { service.save("Fine", "Feature film", {}); }), "Choose a supported project type.");
    // Both the name and the type are wrong here, and the name is reported, so it is checked first.
    EXPECT_EQ(refusal([&] { service.save("a/b", "Feature film", {}); }), INVALID_NAME);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TemplateServiceTest, NamesSharingAFileClashWithTheOsExistsErrorAndKeepTheFirst)
{
    const ProjectTemplate first = service.save("Night Crew", "Movie", departments);
    const fs::path file = folder / "Night-Crew.tsvo-template.json";
    const std::string before = read_text(file);

    // The three names differ as text, yet all lead to Night-Crew: the long dash and the pair of
    // blanks each shrink to one dash. The file's existence decides, not a comparison of names, and
    // duplicate() meets the same rule as save().
    EXPECT_EQ(os_error([&] { service.save("Night\u2014Crew", "Series", {}); }), EEXIST);
    EXPECT_EQ(os_error([&] { service.save("Night Crew", "Movie", {}); }), EEXIST);
    EXPECT_EQ(os_error([&] { service.duplicate(builtin_template("Movie"), "Night  Crew"); }), EEXIST);

    // Unchanged bytes prove that the existing file was not opened for writing before the clash was
    // found.
    EXPECT_EQ(read_text(file), before);
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{first});
}

TEST_F(TemplateServiceTest, ANameOfOnlyReplacedCharactersGetsABareSuffixFile)
{
    const ProjectTemplate saved = service.save("\u2014", "Podcast", {});
    // Nothing of the name is left, so the file name is the suffix alone and starts with a dot. The
    // list has to include such hidden files.
    EXPECT_TRUE(fs::is_regular_file(folder / ".tsvo-template.json"));
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{saved});
}

TEST_F(TemplateServiceTest, RenameWritesTheNewFileThenRemovesTheOld)
{
    const ProjectTemplate original = service.save("Night Crew", "Movie", departments);
    const ProjectTemplate renamed = service.rename(original, "Day Crew");

    EXPECT_EQ(renamed.template_id, original.template_id);
    EXPECT_EQ(renamed.name, "Day Crew");
    EXPECT_EQ(renamed.project_type, original.project_type);
    EXPECT_EQ(renamed.departments, original.departments);
    EXPECT_EQ(renamed.created_at, original.created_at);
    // Both times may fall in the same millisecond, so equal is accepted. Comparing them as text
    // works because the format has a fixed width with the largest unit first.
    EXPECT_GE(renamed.updated_at, original.updated_at);
    // The name decides the file, so a rename has to move the template to another path. Leaving the
    // old file would list the same identifier twice.
    EXPECT_FALSE(fs::exists(folder / "Night-Crew.tsvo-template.json"));
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{renamed});
}

TEST_F(TemplateServiceTest, RenameOntoAnExistingFileFailsAndKeepsEverything)
{
    const ProjectTemplate night = service.save("Night Crew", "Movie", departments);
    const ProjectTemplate day = service.save("Day Crew", "Series", {});

    // Its own name, a name sharing its file, and another template's name.
    for (const QString target : {"Night Crew", "Night\u2014Crew", "Day Crew"}) {
        EXPECT_EQ(os_error([&] { service.rename(night, target); }), EEXIST) << target.toStdString();
    }
    // Day comes first although it was saved second, since the list does not follow the order of
    // creation.
    EXPECT_EQ(customs(), (std::vector<ProjectTemplate>{day, night}));
}

TEST_F(TemplateServiceTest, BuiltinsCannotBeRenamedOrDeletedButCanBeDuplicated)
{
    const ProjectTemplate movie = builtin_template("Movie");
    EXPECT_EQ(refusal([&] { service.rename(movie, "Mine"); }), BUILTIN_REFUSED);
    EXPECT_EQ(refusal([&] { service.delete_template(movie); }), BUILTIN_REFUSED);
    // The built-in check comes before name validation.
    EXPECT_EQ(refusal([&] { service.rename(movie, "a/b"); }), BUILTIN_REFUSED);
    EXPECT_FALSE(fs::exists(folder));

    const ProjectTemplate copy = service.duplicate(movie, "My Movie");
    // A duplicate is a custom template in its own right, with a new identifier and a real creation
    // time in place of the word builtin, so it can be renamed and deleted.
    EXPECT_NE(copy.template_id, movie.template_id);
    EXPECT_NE(copy.created_at, "builtin");
    EXPECT_EQ(copy.project_type, "Movie");
    EXPECT_EQ(copy.departments, movie.departments);
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{copy});
}

TEST_F(TemplateServiceTest, DeleteRemovesTheFileAndRefusesWhenItIsGone)
{
    const ProjectTemplate saved = service.save("Night Crew", "Movie", departments);
    service.delete_template(saved);
    EXPECT_TRUE(customs().empty());
    EXPECT_EQ(refusal([&] { service.delete_template(saved); }), "The selected custom template no longer exists.");

    // A folder under the template's file name is treated as no template at all: the same message
    // is given and the folder is left in place.
    fs::create_directories(folder / "Night-Crew.tsvo-template.json");
    EXPECT_EQ(refusal([&] { service.delete_template(saved); }), "The selected custom template no longer exists.");
    EXPECT_TRUE(fs::is_directory(folder / "Night-Crew.tsvo-template.json"));
}

TEST_F(TemplateServiceTest, ListSkipsEveryFileThatIsNotAUsableTemplate)
{
    // Most entries differ from a usable template in one respect, so each shows that a single
    // defect is enough to be skipped. The last one has valid content but lacks the template
    // suffix. One bad file must not stop the rest from being listed.
    const struct {
        const char* file_name;
        std::string content;
    } bad_files[] = {
        {"a-not-json.tsvo-template.json", "{ not json"},
        {"b-array.tsvo-template.json", "[]"},
        {"c-no-format.tsvo-template.json", template_file(Patch{{"format", nullptr}})},
        {"d-foreign.tsvo-template.json", template_file(Patch{{"format", "Some Other Template"}})},
        {"e-unknown-type.tsvo-template.json", template_file(Patch{{"project_type", "Sitcom"}})},
        {"f-departments-text.tsvo-template.json", template_file(Patch{{"departments", "Camera"}})},
        {"g-departments-array.tsvo-template.json", template_file(Patch{{"departments", Patch::array({"Camera"})}})},
        {"h-subdepartments-text.tsvo-template.json", template_file(Patch{{"departments", {{"Camera", "Cards"}}}})},
        {"i-subdepartment-number.tsvo-template.json",
         template_file(Patch{{"departments", {{"Camera", Patch::array({1})}}}})},
        {"j-no-template-id.tsvo-template.json", template_file(Patch{{"template_id", nullptr}})},
        {"k-name-number.tsvo-template.json", template_file(Patch{{"name", 7}})},
        {"l-no-updated-at.tsvo-template.json", template_file(Patch{{"updated_at", nullptr}})},
        {"good-but-other-suffix.json", template_file()},
    };
    for (const auto& bad : bad_files) {
        write_file(folder / bad.file_name, bad.content);
    }
    fs::create_directories(folder / "m-folder.tsvo-template.json");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so the list
    // has to recognise it without such a wait.
    ASSERT_EQ(::mkfifo((folder / "n-pipe.tsvo-template.json").c_str(), 0600), 0) << "a pipe must never hang the list";
    // format_version is not checked, and the earlier format name is still read.
    write_file(folder / "z-legacy.tsvo-template.json",
               template_file(Patch{{"format", "Tessivar File Vexo Project Template"},
                                   {"format_version", nullptr},
                                   {"name", "Legacy Crew"}}));
    write_file(folder / "y-good.tsvo-template.json", template_file(Patch{{"format_version", "7"}}));

    const auto listed = customs();
    ASSERT_EQ(listed.size(), 2u);
    // "Night Crew" from y-good comes before "Legacy Crew" from z-legacy, so the list is ordered by
    // file name and not by template name.
    EXPECT_EQ(listed[0].name, "Night Crew");
    EXPECT_EQ(listed[0].template_id, "0b6f5c3e-1111-4222-8333-944455556666");
    EXPECT_EQ(listed[0].created_at, "2024-01-02T03:04:05.000Z");
    EXPECT_EQ(listed[0].departments, (DepartmentMap{{"Camera", {"Cards"}}}));
    EXPECT_EQ(listed[1].name, "Legacy Crew");
}

TEST_F(TemplateServiceTest, ImportStoresACopyUnderANewIdentifier)
{
    const fs::path source = dir / "incoming" / "legacy.json";
    std::string content = template_file(Patch{{"format", "Tessivar File Vexo Project Template"}});
    // The 20 characters replaced are {"Camera":["Cards"]} as written by template_file(). The new
    // object puts DIT before Camera, an order that sorting would change.
    content.replace(content.find(R"({"Camera":["Cards"]})"), 20, R"({"DIT": [], "Camera": ["Cards", "Audio"]})");
    write_file(source, content);

    const ProjectTemplate imported = service.import_file(source);
    EXPECT_NE(imported.template_id, "0b6f5c3e-1111-4222-8333-944455556666");
    EXPECT_FALSE(QUuid::fromString(imported.template_id).isNull());
    EXPECT_NE(imported.created_at, "2024-01-02T03:04:05.000Z");
    // An import counts as a new creation, so both times are set afresh and are equal instead of
    // being taken from the source.
    EXPECT_EQ(imported.created_at, imported.updated_at);
    EXPECT_EQ(imported.name, "Night Crew");
    EXPECT_EQ(imported.project_type, "Documentary");
    // The returned template keeps the source's department order, although the stored copy has
    // sorted keys.
    EXPECT_EQ(imported.departments.keys(), (QStringList{"DIT", "Camera"}));
    EXPECT_EQ(imported.departments.at("Camera"), (QStringList{"Cards", "Audio"}));
    EXPECT_EQ(read_text(source), content);
    EXPECT_EQ(customs(), std::vector<ProjectTemplate>{imported});

    // A second import of the same name meets the first one's file.
    EXPECT_EQ(os_error([&] { service.import_file(source); }), EEXIST);
    EXPECT_EQ(customs().size(), 1u);
}

TEST_F(TemplateServiceTest, ImportFailuresReachTheCaller)
{
    const fs::path source = dir / "incoming.json";
    // The content is written as soon as attempt() is called, and the returned action imports it
    // later. All calls share one source file, so each action has to run before the next attempt()
    // overwrites it.
    const auto attempt = [&](const std::string& content) {
        write_file(source, content);
        return [&] { service.import_file(source); };
    };
    // Only std::invalid_argument is turned into its message here; another type passes through and
    // fails the test.
    const auto invalid_value = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return "no invalid-value error";
    };

    EXPECT_EQ(invalid_value(attempt(template_file(Patch{{"format", "Tessivar Production Vexo Preset"}}))),
              "Not a Tessivar Production Vexo template");
    // A root that is an array is reported just like a foreign format, not as a JSON error.
    EXPECT_EQ(invalid_value(attempt("[1, 2]")), "Not a Tessivar Production Vexo template");
    EXPECT_EQ(invalid_value(attempt(template_file(Patch{{"project_type", "Sitcom"}}))), "Unsupported project type");
    // Entries that are missing or of the wrong kind raise std::out_of_range, while text that is no
    // JSON lets the library's own parse_error through. Listing skips such files, but import hands
    // the cause to its caller.
    EXPECT_THROW(attempt(template_file(Patch{{"departments", Patch::array()}}))(), std::out_of_range);
    EXPECT_THROW(attempt(template_file(Patch{{"created_at", nullptr}}))(), std::out_of_range);
    EXPECT_THROW(attempt("{\"format\": ")(), nlohmann::json::parse_error);
    EXPECT_EQ(refusal(attempt(template_file(Patch{{"name", "a/b"}}))), INVALID_NAME);
    EXPECT_EQ(os_error([&] { service.import_file(dir / "missing.json"); }), ENOENT);
    // Each failure above came before the template folder was created, so an import is checked in
    // full before anything is written.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TemplateServiceTest, ExportedBuiltinKeepsItsIdentifierAndTimes)
{
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real", dir / "link");

    // The target is given through a link to a folder, and the returned path names the real folder
    // instead.
    const fs::path written = service.export_template(builtin_template("Feature Film"), dir / "link" / "ff.json");
    EXPECT_EQ(written, dir / "real" / "ff.json");

    const auto data = nlohmann::json::parse(read_text(written));
    // Exporting is not saving: the built-in identifier and the word builtin in the time fields are
    // written as they are, and no copy is added to the template folder.
    EXPECT_EQ(data["template_id"], "builtin-feature-film");
    EXPECT_EQ(data["created_at"], "builtin");
    EXPECT_EQ(data["updated_at"], "builtin");
    EXPECT_EQ(data["format"], "Tessivar Production Vexo Project Template");
    EXPECT_EQ(data["format_version"], 1);
    // The file has sorted department keys, so the built-in's own order has to be sorted before the
    // two can be compared.
    EXPECT_EQ(read_template_file(written).departments.keys(),
              [] { auto keys = department_map("Feature Film").keys(); keys.sort(); return keys; }());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TemplateServiceTest, ExportRefusesAnExistingTargetThenAMissingFolder)
{
    const ProjectTemplate saved = service.save("Night Crew", "Movie", departments);
    write_file(dir / "taken.json", "keep me");
    // The link's target does not exist, so a check that followed the link would find the name
    // free. The link itself has to count as an existing target, and nowhere.json must not appear
    // through it.
    fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
    write_file(dir / "plain-file", "x");

    const struct {
        fs::path target;
        const char* message;
    } cases[] = {
        {dir / "taken.json", "The template export destination already exists."},
        {dir / "dangling.json", "The template export destination already exists."},
        {dir.path(), "The template export destination already exists."},
        {dir / "absent" / "out.json", "Choose an existing template export folder."},
        {dir / "plain-file" / "out.json", "Choose an existing template export folder."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { service.export_template(saved, c.target); }), c.message) << c.target;
    }
    EXPECT_EQ(read_text(dir / "taken.json"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.json"));
}

TEST_F(TemplateServiceTest, ExportedTemplateImportsIntoAnotherRepository)
{
    const ProjectTemplate saved = service.save("Night Crew", "Commercial", departments);
    const fs::path file = service.export_template(saved, dir / "exchange.tsvo-template.json");
    // For a custom template the exported file is the same, byte for byte, as the stored one.
    EXPECT_EQ(read_text(file), read_text(service.template_path("Night Crew")));

    // A service with another folder stands for a second installation, where the name is still
    // free. In the first one the import would meet the existing file.
    const TemplateService other(dir / "other");
    const ProjectTemplate imported = other.import_file(file);
    EXPECT_NE(imported.template_id, saved.template_id);
    EXPECT_EQ(imported.name, saved.name);
    EXPECT_EQ(imported.project_type, saved.project_type);
    EXPECT_EQ(imported.departments, saved.departments);
}

// Reading large templates ----------------------------------------------------

constexpr std::size_t FOUR_MIB = std::size_t{4} * 1024 * 1024;
const char* const TOO_LARGE = "Template files are limited to 4 MiB.";

// The message of the FileVexoError thrown by action, or a note saying what
// happened instead.
std::string operator_message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileVexoError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other exception: ") + error.what();
    }
    return "no exception";
}

// The WARNING messages logged while it is attached.
class WarningRecorder : public logging::LogHandler {
public:
    void handle(const logging::LogRecord& record) override
    {
        // The lock keeps the list whole if records are handed over from more than one thread.
        // warnings() takes the same lock and returns a copy, so the caller holds no reference into
        // the list.
        std::lock_guard lock(mutex_);
        if (record.level == logging::Level::Warning) {
            warnings_.push_back(record.message);
        }
    }
    std::vector<QString> warnings() const
    {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QString> warnings_;
};

// A valid template file of exactly size bytes: trailing blanks are still JSON.
std::string template_file_of_size(const std::string& name, std::size_t size)
{
    std::string text = template_file(Patch{{"name", name}});
    // The size must be at least the length of the JSON text. The subtraction is unsigned, so a
    // smaller size would wrap around to a huge number of blanks.
    text.append(size - text.size(), ' ');
    return text;
}

TEST_F(TemplateServiceTest, TemplateFilesOverFourMiBAreRefusedOnImportAndSkippedWithAWarningWhenListed)
{
    const auto recorder = std::make_shared<WarningRecorder>();
    logging::attach_handler(recorder);
    // The destructor detaches the recorder on each way out of the test, including an early return
    // from a failed assertion, so it does not stay attached during later tests. It is declared
    // after the recorder and so runs while the recorder still exists.
    struct Detach {
        const logging::LogHandler* handler;
        ~Detach() { logging::detach_handler(handler); }
    } detach{recorder.get()};

    const struct Case {
        const char* name;
        std::size_t size;
        bool accepted;
    } cases[] = {
        {"At Limit", FOUR_MIB, true},
        {"Over Limit", FOUR_MIB + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "incoming" / (std::string(c.name) + ".json");
        write_file(source, template_file_of_size(c.name, c.size));
        ASSERT_EQ(fs::file_size(source), c.size);

        // Each import goes to a repository of its own, so a refusal is seen
        // to write nothing at all.
        const TemplateService isolated(dir / "imports" / c.name);
        const std::string outcome = operator_message([&] { isolated.import_file(source); });
        EXPECT_EQ(outcome, c.accepted ? "no exception" : TOO_LARGE);
        EXPECT_EQ(fs::exists(isolated.folder()), c.accepted);

        // The same content is also put straight into the listed folder, without the service,
        // because an import would refuse the larger one. The blank in the file name does no harm,
        // as the list goes by the suffix.
        write_file(folder / (std::string(c.name) + TEMPLATE_FILE_SUFFIX), template_file_of_size(c.name, c.size));
    }

    const auto listed = customs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "At Limit");
    const fs::path skipped = folder / (std::string("Over Limit") + TEMPLATE_FILE_SUFFIX);
    // Comparing the whole list shows that there was exactly one warning, with the full path, and
    // none for the file at the limit.
    EXPECT_EQ(recorder->warnings(),
              std::vector<QString>{"Skipped template file larger than 4 MiB: " + QString::fromStdString(skipped.string())});
}

TEST_F(TemplateServiceTest, ReadingStopsOneBytePastTheLimitWhateverTheFileStatusSays)
{
    write_file(dir / "six.txt", "abcdef");
    write_file(dir / "empty.txt", "");
    // Files under /proc report a size of 0 but have content: only the read
    // itself can tell that they are over a limit, just as for a file that
    // grows after its status was taken.
    const fs::path status = "/proc/self/status";

    const struct Case {
        const char* name;
        fs::path path;
        std::size_t limit;
        // An empty optional means over the limit, while an optional holding "" is the successful
        // read of an empty file. The case with a limit of 0 tells the two apart.
        std::optional<std::string> content;  // empty: refused as too large
    } cases[] = {
        {"exactly the limit", dir / "six.txt", 6, "abcdef"},
        {"one byte over", dir / "six.txt", 5, std::nullopt},
        {"empty file, no room", dir / "empty.txt", 0, ""},
        {"status says 0, content is more", status, 16, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_file_within_limit(c.path, c.limit), c.content);
    }
    const auto whole = read_file_within_limit(status, 1024 * 1024);
    ASSERT_TRUE(whole.has_value());
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with Name:.
    EXPECT_EQ(whole->rfind("Name:", 0), 0u);

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The pipe has no writer, so the call has to fail with EINVAL instead of waiting. A folder and
    // a missing path keep the system's own error numbers.
    EXPECT_EQ(os_error([&] { read_file_within_limit(dir / "pipe", 16); }), EINVAL);
    EXPECT_EQ(os_error([&] { read_file_within_limit(dir.path(), 16); }), EISDIR);
    EXPECT_EQ(os_error([&] { read_file_within_limit(dir / "missing", 16); }), ENOENT);
}

// A template file whose departments are "Department 00000" ... in a
// scrambled order, every third one with two subdepartments.
struct GeneratedTemplate {
    std::string text;
    QStringList order;
};

GeneratedTemplate generated_template(int departments)
{
    GeneratedTemplate result;
    std::string members;
    // With 20000 departments the numbers run 0, 7919, 15838, 3757 and so on. Each appears once as
    // long as the count is not a multiple of 7919.
    for (int i = 0; i < departments; ++i) {
        // 7919 is prime, so this visits every number below departments once.
        const int number = static_cast<int>((static_cast<long long>(i) * 7919) % departments);
        const std::string digits = std::to_string(number);
        // Numbers are padded to five digits, so that sorting the names as text also sorts them by
        // number. A number of six digits would make the unsigned subtraction wrap, so the count
        // must not exceed 100000.
        const std::string name = "Department " + std::string(5 - digits.size(), '0') + digits;
        result.order.append(QString::fromStdString(name));
        // Members are joined as text, with a comma before each but the first. Numbers divisible by
        // 3 get two subdepartments: 0 and 19998 have them, 19999 has none.
        members += (i == 0 ? "\"" : ",\"") + name + (number % 3 == 0 ? "\":[\"Cards\",\"Reports\"]" : "\":[]");
    }
    result.text = template_file();
    const std::string small = R"({"Camera":["Cards"]})";
    // The generated members take the place of the single Camera department, and the rest of the
    // template stays valid.
    result.text.replace(result.text.find(small), small.size(), "{" + members + "}");
    return result;
}

// Generated rather than stored: a file this size has to import and list at
// once, with nothing that compares each department with every earlier one.
TEST_F(TemplateServiceTest, TwentyThousandDepartmentsImportAndListInFileAndThenStoredOrder)
{
    const int count = 20000;
    const GeneratedTemplate generated = generated_template(count);
    const fs::path source = dir / "large.json";
    write_file(source, generated.text);

    const ProjectTemplate imported = service.import_file(source);
    // Asserted before the look-ups below, which need these departments to exist.
    ASSERT_EQ(imported.departments.size(), static_cast<std::size_t>(count));
    // The import returns the scrambled order of the file, so the sorting seen in the list comes
    // from storing and not from reading.
    EXPECT_EQ(imported.departments.keys(), generated.order);
    EXPECT_EQ(imported.departments.at("Department 00000"), (QStringList{"Cards", "Reports"}));
    EXPECT_EQ(imported.departments.at("Department 19999"), QStringList{});

    // Stored with sorted keys, so the list reads them back in that order.
    const auto listed = customs();
    ASSERT_EQ(listed.size(), 1u);
    QStringList sorted = generated.order;
    sorted.sort();
    EXPECT_EQ(listed[0].departments.keys(), sorted);
    EXPECT_EQ(listed[0].departments.at("Department 19998"), (QStringList{"Cards", "Reports"}));
    EXPECT_EQ(listed[0].template_id, imported.template_id);
}

// What reading gives for a file whose members repeat a key: the key keeps
// its first place and its last value, and only that value is checked.
TEST_F(TemplateServiceTest, RepeatedKeysKeepTheirFirstPlaceAndTheirLastValue)
{
    // The required members apart from name and departments, ending in a comma so that each case
    // can append its own. The last case adds a second format behind the valid one here.
    const std::string common = R"("created_at":"c","format":"Tessivar Production Vexo Project Template",)"
                               R"("project_type":"Movie","template_id":"t","updated_at":"u",)";
    // Writes what was read as one line, with the departments in their stored order, so a single
    // comparison covers name, order and values. The two expected exception types are written with
    // a prefix so that they cannot be confused.
    const auto outcome = [](const fs::path& path) -> std::string {
        try {
            const ProjectTemplate read = read_template_file(path);
            std::string text = read.name.toStdString() + ":";
            for (const auto& [department, subdepartments] : read.departments) {
                text += " " + department.toStdString() + "=[" + subdepartments.join(",").toStdString() + "]";
            }
            return text;
        } catch (const std::out_of_range& error) {
            return std::string("out_of_range: ") + error.what();
        } catch (const std::invalid_argument& error) {
            return std::string("invalid_argument: ") + error.what();
        }
    };
    const std::string bad_departments = R"(out_of_range: Template file has no valid "departments" entry)";

    // In the first case Camera is read as [A], then DIT, then Camera again as [B,C], which gives
    // Camera=[B,C] before DIT. A repeated departments object replaces the earlier one whole, so A
    // is gone and only B is left. A wrong value does no harm if a good one follows, but a wrong
    // last value fails even after a good one.
    const struct Case {
        const char* name;
        std::string members;
        std::string expected;
    } cases[] = {
        {"department repeated later", R"("name":"N","departments":{"Camera":["A"],"DIT":[],"Camera":["B","C"]})",
         "N: Camera=[B,C] DIT=[]"},
        {"bad first value replaced", R"("name":"N","departments":{"Camera":"A","DIT":[],"Camera":["B"]})",
         "N: Camera=[B] DIT=[]"},
        {"nested first value replaced", R"("name":"N","departments":{"Camera":{"x":{"y":[1]}},"Camera":[]})",
         "N: Camera=[]"},
        {"bad last value", R"("name":"N","departments":{"Camera":["A"],"DIT":[],"Camera":"B"})", bad_departments},
        {"departments repeated", R"("name":"N","departments":{"A":[]},"departments":{"B":[]})", "N: B=[]"},
        {"departments repeated, last bad", R"("name":"N","departments":{"A":[]},"departments":[])",
         bad_departments},
        {"name repeated", R"("name":1,"departments":{},"name":"Last")", "Last:"},
        {"format repeated, last foreign", R"("name":"N","departments":{},"format":"Other")",
         "invalid_argument: Not a Tessivar Production Vexo template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is built by hand because a JSON object in memory holds each key once and could
        // not produce the repeats.
        write_file(dir / "repeated.json", "{" + common + c.members + "}");
        EXPECT_EQ(outcome(dir / "repeated.json"), c.expected);
    }
}

} // namespace
} // namespace tsvo
