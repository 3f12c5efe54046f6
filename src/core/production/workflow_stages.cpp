/*
 * Describes the workflow stages of a production: the folder each works in, its purpose, its
 * checklist and, for some, guidance topics. A single constant table holds these facts, and the
 * lookups search it by exact stage name and return copies, with an empty result for a name that is
 * not found. The layout sequence is a separate list with its own order, so a stage added to or
 * renamed in the table must be changed there too. The table and both lists are built on first use
 * and then only read.
 */
#include "core/production/workflow_stages.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsvo {
namespace {

// One row of stage facts. node_type is the search key, and the two fields that may be empty each
// have their own meaning for that case, noted beside them.
struct StageTypeEntry {
    QString node_type;
    QString folder_link; // empty: no linked folder
    QString purpose;
    QStringList checklist;
    QStringList guidance; // empty: the stage carries no guidance
};

// The returned reference and pointers to its rows stay valid between calls, since the table is a
// function-local static that is not modified after it is built.
const std::vector<StageTypeEntry>& stage_type_table()
{
    // Row order is visible to callers, because workflow_node_types() copies it. Moving a row
    // changes that list but not full_stage_sequence().
    static const std::vector<StageTypeEntry> table = {
        {"Production", "14_DOCUMENTS",
         "Establish the production scope, ownership, schedule and acquisition plan.",
         {"Approve production brief", "Confirm departments", "Assign owners"}, {}},
        {"Ingest", "02_DIT/OFFLOADS",
         "Safely ingest camera, audio and production media into managed storage.",
         {"Identify source media", "Capture card metadata", "Protect source media"}, {}},
        {"Backup", "02_DIT/CHECKSUMS",
         "Maintain verified production copies using a 3-2-1 strategy where practical.",
         {"Primary copy", "Second verified copy", "Off-site or offline copy"}, {}},
        {"Verification", "02_DIT/REPORTS",
         "Verify checksums, counts, sizes and source-to-destination integrity.",
         {"Run checksum verification", "Compare file counts", "Record verification report"}, {}},
        {"Folder Creation", "",
         "Generate a portable production folder hierarchy linked to the workflow.",
         {"Create department roots", "Create working folders", "Record Folder Vexo"}, {}},
        {"Rename Vexo", "01_CAMERA/ORIGINALS",
         "Apply production-safe file naming while preserving containing folder names.",
         {"Preview rename", "Resolve conflicts", "Commit and record history"}, {}},
        {"Proxy Generation", "03_PROXY/EDITORIAL",
         "Create editorial and review media without modifying camera originals.",
         {"Choose proxy codec", "Preserve timecode", "Verify relink metadata"}, {}},
        {"Editorial", "04_EDITORIAL",
         "Organize offline/online editorial projects, exchanges and review outputs.",
         {"Validate timecode", "Track project versions", "Prepare turnovers"}, {}},
        {"VFX", "09_VFX",
         "Manage plates, shots, EXR sequences, comps, reviews and approved finals.",
         {"Publish shot list", "Validate handles", "Track versions and approvals"}, {}},
        {"DI", "11_COLOR", "Manage color, conform, mastering and image pipeline decisions.",
         {"Confirm gamma and color space", "Choose ACES or managed pipeline",
          "Validate HDR/SDR and cinema/OTT QC"},
         {"Gamma", "Color Space", "ACES", "HDR", "Netflix/OTT", "Cinema", "QC"}},
        {"Audio", "05_AUDIO",
         "Manage dialogue, music, effects, stems, mixes and format deliverables.",
         {"Confirm loudness/LUFS target", "Validate channel layout",
          "Prepare theatrical/OTT/TV masters"},
         {"Dialogue", "LUFS", "5.1", "7.1", "Atmos", "Stereo", "Music Delivery"}},
        {"QC", "14_DOCUMENTS/REPORTS",
         "Confirm technical, editorial and delivery readiness before release.",
         {"Run media QC", "Resolve exceptions", "Approve QC report"}, {}},
        {"Delivery", "12_DELIVERY", "Generate and verify platform-specific delivery packages.",
         {"Confirm codec/resolution/bit depth/fps", "Validate subtitles and captions",
          "Run final package QC"},
         {"Codec", "Resolution", "Bit Depth", "Frame Rate", "Subtitles", "QC"}},
        {"Archive", "13_ARCHIVE",
         "Preserve approved media, projects, masters, reports and checksums.",
         {"Freeze archive manifest", "Verify archive copies", "Record restore instructions"}, {}},
    };
    return table;
}

// Compares the whole name with case, so "ingest" does not find "Ingest" and gives null; callers
// must test the result before using it.
const StageTypeEntry* find_stage_type(const QString& node_type)
{
    for (const auto& entry : stage_type_table()) {
        if (entry.node_type == node_type) {
            return &entry;
        }
    }
    return nullptr;
}

nlohmann::ordered_json json_text_array(const QStringList& items)
{
    // Starting from array() makes an empty list come out as []; a default-constructed JSON value
    // would be null.
    auto array = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        array.push_back(item.toStdString());
    }
    return array;
}

} // namespace

const QStringList& workflow_node_types()
{
    // The lambda runs once, on the first call; later calls return the same list.
    static const QStringList types = [] {
        QStringList result;
        for (const auto& entry : stage_type_table()) {
            result.append(entry.node_type);
        }
        return result;
    }();
    return types;
}

const QStringList& full_stage_sequence()
{
    // Differs from the table in one move: "Folder Creation" goes from fifth to second place, ahead
    // of "Ingest", and the stages between shift down by one. The names are repeated by hand and
    // must match the table exactly, or the lookups by name will not find them.
    static const QStringList sequence = {
        "Production", "Folder Creation", "Ingest", "Backup", "Verification",
        "Rename Vexo", "Proxy Generation", "Editorial", "VFX", "DI",
        "Audio", "QC", "Delivery", "Archive",
    };
    return sequence;
}

QString node_folder_link(const QString& node_type)
{
    const StageTypeEntry* entry = find_stage_type(node_type);
    // An empty result does not tell an unlinked stage from an unknown one; a caller that needs the
    // difference can look the name up in workflow_node_types().
    return entry != nullptr ? entry->folder_link : QString();
}

JsonObject node_knowledge(const QString& node_type)
{
    const StageTypeEntry* entry = find_stage_type(node_type);
    if (entry == nullptr) {
        return JsonObject();
    }
    // The ordered JSON type keeps keys in insertion order, so the purpose comes first, then the
    // checklist, then any guidance.
    auto knowledge = nlohmann::ordered_json::object();
    knowledge["purpose"] = entry->purpose.toStdString();
    knowledge["checklist"] = json_text_array(entry->checklist);
    // The key is left out when there is no guidance, instead of being written as an empty array,
    // so readers must test for its presence. "DI" gets it with seven entries; "Ingest" does not.
    if (!entry->guidance.isEmpty()) {
        knowledge["guidance"] = json_text_array(entry->guidance);
    }
    return JsonObject(std::move(knowledge));
}

} // namespace tsvo
