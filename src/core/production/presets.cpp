/*
 * Turns a compact catalogue of production presets into complete ProductionPreset values. Each
 * entry names a production type that supplies its departments and a rule that yields its stages;
 * build_preset resolves both and adds the storage, backup, QC and delivery plans. Lookups first
 * normalise the given name or id to the form of the catalogue ids, and fall back to the first
 * entry when nothing matches. Presets are built anew on each request, while the catalogue and the
 * list of names are built once.
 */
#include "core/production/presets.hpp"

#include <nlohmann/json.hpp>

#include "core/production/production_types.hpp"
#include "core/production/workflow_stages.hpp"
#include "core/text.hpp"

namespace tsvo {
namespace {

enum class StageRule {
    FullSequenceWithout, // the full stage sequence minus the listed stages
    Exactly,             // the listed stages, as given
};

// One catalogue entry. Departments come from the source production type,
// narrowed to the filter when it is not empty.
struct PresetEntry {
    // Must be in the form normalise_preset_key produces, lower case with hyphens, or
    // production_preset can never match it.
    QString id;
    QString name;
    // Passed to department_map, so it has to name a production type; several presets may share
    // one.
    QString source_type;
    QStringList department_filter;
    StageRule stage_rule;
    // Stages to leave out or stages to use, depending on stage_rule.
    QStringList stages;
};

// The order matters: the first entry is the fallback of production_preset, and preset_names and
// all_presets list the presets in this order.
const std::vector<PresetEntry>& preset_catalogue()
{
    using enum StageRule;
    static const std::vector<PresetEntry> catalogue = {
        {"feature-film", "Feature Film", "Movie", {}, FullSequenceWithout, {}},
        {"short-film", "Short Film", "Movie", {}, FullSequenceWithout, {"Proxy Generation"}},
        {"ott-series", "OTT Series", "OTT", {}, FullSequenceWithout, {}},
        {"tv-series", "TV Series", "Series", {}, FullSequenceWithout, {}},
        {"commercial", "Commercial", "Commercial", {}, FullSequenceWithout, {}},
        {"documentary", "Documentary", "Documentary", {}, FullSequenceWithout, {"VFX"}},
        {"music-video", "Music Video", "Music Video", {}, FullSequenceWithout, {"Proxy Generation"}},
        {"corporate", "Corporate", "Commercial", {}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "Verification", "Rename Vexo",
          "Editorial", "Audio", "QC", "Delivery", "Archive"}},
        {"wedding", "Wedding", "Documentary", {}, FullSequenceWithout, {"VFX"}},
        {"youtube", "YouTube", "YouTube", {}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "Rename Vexo", "Editorial", "DI",
          "Audio", "QC", "Delivery", "Archive"}},
        {"podcast", "Podcast", "YouTube",
         {"ADR", "Audio", "Foley", "Music", "Archive", "Delivery", "Documents"}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "Verification", "Rename Vexo",
          "Audio", "QC", "Delivery", "Archive"}},
        {"animation", "Animation", "Animation", {}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "Editorial", "VFX", "DI", "Audio",
          "QC", "Delivery", "Archive"}},
        {"vfx-only", "VFX Only", "Animation", {"VFX", "Archive", "Delivery", "Graphics", "Documents"},
         Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "VFX", "QC", "Delivery", "Archive"}},
        {"color-only", "Color Only", "Movie", {"Color", "Archive", "Delivery", "Documents"}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "DI", "QC", "Delivery", "Archive"}},
        {"audio-only", "Audio Only", "Movie",
         {"ADR", "Audio", "Foley", "Music", "Archive", "Delivery", "Documents"}, Exactly,
         {"Production", "Folder Creation", "Ingest", "Backup", "Audio", "QC", "Delivery",
          "Archive"}},
        {"custom-workflow", "Custom Workflow", "Movie", {}, Exactly, {"Production", "Delivery"}},
    };
    return catalogue;
}

QStringList preset_stages(const PresetEntry& entry)
{
    if (entry.stage_rule == StageRule::Exactly) {
        // These lists are taken unchecked and in written order, so a misspelt stage would go
        // straight into the preset.
        return entry.stages;
    }
    QStringList stages;
    // The order comes from the full sequence, not from the entry. A listed name that is not in the
    // sequence removes nothing, so "Short Film" loses just "Proxy Generation", provided the
    // spelling agrees.
    for (const auto& stage : full_stage_sequence()) {
        if (!entry.stages.contains(stage)) {
            stages.append(stage);
        }
    }
    return stages;
}

DepartmentMap preset_departments(const PresetEntry& entry)
{
    const DepartmentMap source = department_map(entry.source_type);
    // An empty filter means every department of the source type, not none.
    if (entry.department_filter.isEmpty()) {
        return source;
    }
    // Iterating the source keeps department-structure order.
    DepartmentMap narrowed;
    for (const auto& [department, subdepartments] : source) {
        // The filter can only narrow: a department it names that the source type lacks is left out
        // without an error. Subdepartments are carried over whole.
        if (entry.department_filter.contains(department)) {
            narrowed.insert_or_assign(department, subdepartments);
        }
    }
    return narrowed;
}

JsonObject storage_strategy()
{
    // The same plan goes into every preset; it does not depend on the entry.
    return JsonObject{
        {"working", "High-speed production storage"},
        {"nearline", "Verified project mirror"},
        {"archive", "Offline or immutable archive"},
        {"capacity_rule", "Plan working capacity at 1.5\u00D7 estimated source plus renders"},
    };
}

JsonObject backup_strategy()
{
    // The counts are stored as JSON numbers and the method as text, so readers must expect both
    // kinds of value.
    return JsonObject{
        {"copies", 3},
        {"media_types", 2},
        {"offsite_copies", 1},
        {"verification", "SHA-256 or xxHash verification after every managed copy"},
    };
}

QStringList qc_pipeline(const QStringList& stages)
{
    QStringList pipeline{"Source Verification"};
    // Only the editorial check depends on the stages. "Corporate" includes Editorial and gets five
    // steps; "Podcast" does not and gets four.
    if (stages.contains(QStringLiteral("Editorial"))) {
        pipeline.append(QStringLiteral("Editorial QC"));
    }
    pipeline.append({"Audio QC", "Picture QC", "Delivery QC"});
    return pipeline;
}

QStringList delivery_pipeline()
{
    return {"Master", "Review", "Platform Package", "Checksums", "Delivery Report"};
}

ProductionPreset build_preset(const PresetEntry& entry)
{
    ProductionPreset preset;
    preset.preset_id = entry.id;
    preset.name = entry.name;
    preset.node_types = preset_stages(entry);
    preset.departments = preset_departments(entry);
    preset.storage_strategy = storage_strategy();
    preset.backup_strategy = backup_strategy();
    // Needs node_types filled in above; with an empty list the editorial check would be missing
    // from every preset.
    preset.qc_pipeline = qc_pipeline(preset.node_types);
    preset.delivery_pipeline = delivery_pipeline();
    return preset;
}

} // namespace

const QStringList& preset_names()
{
    // Collected once on first use; later calls return a reference to the same list.
    static const QStringList names = [] {
        QStringList result;
        for (const auto& entry : preset_catalogue()) {
            result.append(entry.name);
        }
        return result;
    }();
    return names;
}

QString preset_id(const QString& name)
{
    // Gives the catalogue id for each display name in the catalogue, such as "Feature Film" to
    // "feature-film". Unlike normalise_preset_key, it neither trims the name nor converts
    // underscores.
    return casefold(name).replace(QLatin1Char(' '), QLatin1Char('-'));
}

QString normalise_preset_key(const QString& name_or_id)
{
    // Trimming comes first, since outer blanks would otherwise turn into hyphens. " VFX_Only " is
    // trimmed to "VFX_Only", folded to "vfx_only" and ends as "vfx-only". Blanks inside are
    // replaced one for one, so two in a row give two hyphens and no match.
    return casefold(name_or_id.trimmed())
        .replace(QLatin1Char('_'), QLatin1Char('-'))
        .replace(QLatin1Char(' '), QLatin1Char('-'));
}

ProductionPreset production_preset(const QString& name_or_id)
{
    const QString key = normalise_preset_key(name_or_id);
    const auto& catalogue = preset_catalogue();
    // Comparing ids alone also covers display names, because each name in the catalogue normalises
    // to its own id.
    for (const auto& entry : catalogue) {
        if (entry.id == key) {
            return build_preset(entry);
        }
    }
    // An unknown or empty key is not reported as an error; a caller that needs to know can compare
    // the preset_id of the result with the normalised key.
    return build_preset(catalogue.front()); // Feature Film
}

std::vector<ProductionPreset> all_presets()
{
    std::vector<ProductionPreset> presets;
    presets.reserve(preset_catalogue().size());
    for (const auto& entry : preset_catalogue()) {
        // Each preset is an independent value, so callers may change the result without affecting
        // the catalogue.
        presets.push_back(build_preset(entry));
    }
    return presets;
}

} // namespace tsvo
