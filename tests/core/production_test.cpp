/*
 * Checks the built-in production tables and the functions that look them up: project types with
 * their departments, department folders, workflow stages and presets. Lookups by type or preset
 * name fall back to Movie or feature-film, whereas find_department returns null for an unknown
 * name. The invariants test ties the tables together, since a preset's departments and stages must
 * follow the orders of the department structure and the full stage sequence; the last test pins
 * individual presets.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/production/production.hpp"

namespace tsvo {
namespace {

// Collects department names in structure order; later tests compare against it as the reference
// order.
QStringList structure_names()
{
    QStringList names;
    for (const auto& department : department_structure()) {
        names.append(department.name);
    }
    return names;
}

TEST(ProductionTypesTest, ListsNineteenTypesInDisplayOrder)
{
    const QStringList& types = project_types();
    ASSERT_EQ(types.size(), 19);
    EXPECT_EQ(types.front(), "Movie");
    EXPECT_EQ(types.back(), "Custom Workflow");
    EXPECT_TRUE(is_project_type("OTT Series"));
    EXPECT_FALSE(is_project_type("ott series"));
}

TEST(ProductionTypesTest, DepartmentMapFollowsStructureOrderAndFallsBackToMovie)
{
    EXPECT_EQ(department_map("Movie").keys(), structure_names());
    EXPECT_EQ(department_map("nonsense"), department_map("Movie"));
    // Corporate shares Commercial's map and Wedding shares Documentary's, so changing one of a
    // pair alone fails here.
    EXPECT_EQ(department_map("Corporate"), department_map("Commercial"));
    EXPECT_EQ(department_map("Wedding"), department_map("Documentary"));
    EXPECT_EQ(department_map("Commercial").size(), 12u);
    EXPECT_EQ(department_map("Documentary").size(), 11u);

    const DepartmentMap podcast = department_map("Podcast");
    EXPECT_EQ(podcast.keys(), QStringList({"Audio", "Music", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(podcast.at("Audio"),
              QStringList({"Boom", "Lav", "ADR", "Foley", "Mix", "Final Mix"}));
}

TEST(DepartmentStructureTest, FoldersOfKnownAndUnknownNames)
{
    ASSERT_EQ(department_structure().size(), 14u);
    EXPECT_EQ(department_folder("Camera"), "01_CAMERA");
    EXPECT_EQ(department_folder("Documents"), "14_DOCUMENTS");
    // An unknown department has no numbered folder: its name is upper-cased and the space becomes
    // an underscore.
    EXPECT_EQ(department_folder("Sound Design"), "SOUND_DESIGN");
    // The exact lookup is case-sensitive, so camera does not find Camera.
    EXPECT_EQ(find_department("camera"), nullptr);

    // The ampersand becomes AND with no spacing added: R&D gives RANDD, while the spaces in Rock &
    // Roll become the underscores of ROCK_AND_ROLL.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"R&D", "RANDD"},
        {"Final Mix", "FINAL_MIX"},
        {"Originals", "ORIGINALS"},
        {"Rock & Roll", "ROCK_AND_ROLL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subdepartment_folder(c.name), c.folder) << c.name;
    }
}

TEST(WorkflowStagesTest, FolderLinksAndKnowledge)
{
    EXPECT_EQ(workflow_node_types().size(), 14);
    EXPECT_EQ(full_stage_sequence().size(), 14);
    EXPECT_EQ(node_folder_link("Ingest"), "02_DIT/OFFLOADS");
    // Folder Creation is a known stage with no linked folder, so an empty result does not tell it
    // from an unknown stage.
    EXPECT_EQ(node_folder_link("Folder Creation"), "");
    EXPECT_EQ(node_folder_link("Unknown"), "");
    EXPECT_TRUE(node_knowledge("Unknown").empty());

    for (const auto& type : workflow_node_types()) {
        const JsonObject knowledge = node_knowledge(type);
        // Just these three stages carry guidance; the check below fails for a stage that gains or
        // loses it.
        const bool guided = type == "DI" || type == "Audio" || type == "Delivery";
        ASSERT_TRUE(knowledge.contains("purpose")) << type.toStdString();
        EXPECT_EQ(knowledge["checklist"].size(), 3u) << type.toStdString();
        EXPECT_EQ(knowledge.contains("guidance"), guided) << type.toStdString();
    }
    // Calling rfind with position 0 tests for a prefix, so purpose must be the first key written.
    EXPECT_EQ(node_knowledge("DI").dump().rfind(R"({"purpose":)", 0), 0u);
    EXPECT_EQ(node_knowledge("Delivery")["guidance"].back(), "QC");
}

TEST(PresetsTest, NormalisesNamesAndIdentifiers)
{
    // Case, outer spaces, underscores and single spaces are normalised, so VFX_ONLY and "vfx only"
    // both become vfx-only. Two inner spaces are not collapsed into one, so that text matches no
    // preset and falls back to feature-film.
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"VFX_ONLY", "vfx-only"},   {"vfx only", "vfx-only"}, {"  Vfx Only ", "vfx-only"},
        {"YouTube", "youtube"},     {"Movie", "feature-film"}, {"nonsense", "feature-film"},
        {"", "feature-film"},       {"vfx  only", "feature-film"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(production_preset(c.text).preset_id, c.id) << c.text;
    }
}

TEST(PresetsTest, InvariantsHoldForEveryPreset)
{
    const auto presets = all_presets();
    ASSERT_EQ(presets.size(), 16u);
    EXPECT_EQ(preset_names().size(), 16);

    const QStringList order = structure_names();
    std::set<QString> ids;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const ProductionPreset& preset = presets[i];
        SCOPED_TRACE(preset.name.toStdString());
        EXPECT_EQ(preset.name, preset_names()[static_cast<qsizetype>(i)]);
        EXPECT_EQ(preset.preset_id, preset_id(preset.name));
        // The set's insert reports false for an id already present, which catches two presets
        // sharing one.
        EXPECT_TRUE(ids.insert(preset.preset_id).second);
        EXPECT_EQ(production_preset(preset.name), preset);

        // Starting at -1 lets index 0 pass, and requiring each index to exceed the last rejects
        // wrong order and repeats; an unknown department gives -1 and fails as well.
        qsizetype last = -1;
        for (const auto& [department, subdepartments] : preset.departments) {
            const qsizetype at = order.indexOf(department);
            EXPECT_GT(at, last) << department.toStdString();
            last = at;
            EXPECT_EQ(subdepartments, find_department(department)->subdepartments);
        }

        qsizetype last_stage = -1;
        for (const auto& stage : preset.node_types) {
            EXPECT_TRUE(workflow_node_types().contains(stage)) << stage.toStdString();
            const qsizetype at = full_stage_sequence().indexOf(stage);
            EXPECT_GT(at, last_stage) << stage.toStdString();
            last_stage = at;
        }

        // Editorial QC must be present exactly when the Editorial stage is; a preset with only one
        // of them fails.
        EXPECT_EQ(preset.qc_pipeline.contains("Editorial QC"),
                  preset.node_types.contains("Editorial"));
        EXPECT_EQ(preset.backup_strategy["copies"], 3);
        // Comparing with 3 would also accept 3.0, so the integer type is checked separately.
        EXPECT_TRUE(preset.backup_strategy["copies"].is_number_integer());
        EXPECT_EQ(preset.storage_strategy.dump(),
                  R"({"working":"High-speed production storage",)"
                  R"("nearline":"Verified project mirror",)"
                  R"("archive":"Offline or immutable archive",)"
                  "\"capacity_rule\":\"Plan working capacity at 1.5\u00D7 estimated source plus renders\"}");
        EXPECT_EQ(preset.delivery_pipeline.size(), 5);
    }
}

TEST(PresetsTest, StageAndDepartmentSpotChecks)
{
    EXPECT_EQ(production_preset("corporate").node_types,
              QStringList({"Production", "Folder Creation", "Ingest", "Backup", "Verification",
                           "Rename Vexo", "Editorial", "Audio", "QC", "Delivery", "Archive"}));
    EXPECT_EQ(production_preset("youtube").node_types,
              QStringList({"Production", "Folder Creation", "Ingest", "Backup", "Rename Vexo",
                           "Editorial", "DI", "Audio", "QC", "Delivery", "Archive"}));
    EXPECT_EQ(production_preset("podcast").node_types,
              QStringList({"Production", "Folder Creation", "Ingest", "Backup", "Verification",
                           "Rename Vexo", "Audio", "QC", "Delivery", "Archive"}));
    EXPECT_EQ(production_preset("animation").node_types,
              QStringList({"Production", "Folder Creation", "Ingest", "Backup", "Editorial",
                           "VFX", "DI", "Audio", "QC", "Delivery", "Archive"}));
    EXPECT_EQ(production_preset("feature-film").node_types, full_stage_sequence());
    EXPECT_FALSE(production_preset("short-film").node_types.contains("Proxy Generation"));
    // One stage fewer than the full fourteen, the one missing being Proxy Generation.
    EXPECT_EQ(production_preset("short-film").node_types.size(), 13);

    // The Podcast preset narrows the YouTube type, which has no Music.
    EXPECT_EQ(production_preset("podcast").departments.keys(),
              QStringList({"Audio", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(production_preset("vfx-only").departments.keys(),
              QStringList({"VFX", "Graphics", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(production_preset("color-only").departments.keys(),
              QStringList({"Color", "Delivery", "Archive", "Documents"}));
    EXPECT_EQ(production_preset("audio-only").departments.keys(),
              QStringList({"Audio", "ADR", "Foley", "Music", "Delivery", "Archive", "Documents"}));

    // Custom Workflow keeps two stages but all fourteen departments. Having no Editorial stage, it
    // lists no Editorial QC.
    const ProductionPreset custom = production_preset("Custom Workflow");
    EXPECT_EQ(custom.node_types, QStringList({"Production", "Delivery"}));
    EXPECT_EQ(custom.qc_pipeline,
              QStringList({"Source Verification", "Audio QC", "Picture QC", "Delivery QC"}));
    EXPECT_EQ(custom.departments.size(), 14u);
}

} // namespace
} // namespace tsvo
