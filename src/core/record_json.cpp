/*
 * Converts the value records to ordered JSON objects. For most records a macro takes the type and
 * its field names and generates both to_json forms; two records with an extra or renamed key are
 * written by hand. Each listed field passes through an overload of field_json chosen by its C++
 * type, and containers and nested records call back into the same overloads until plain values are
 * reached. Keys are the field names as spelled in the lists, so renaming a field also renames its
 * key in the output.
 */
#include "core/record_json.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tsvo {
namespace {

using Json = nlohmann::ordered_json;

// Field values to JSON. Overloads for every field type a record uses; the
// templates recurse into element types and nested records.
Json field_json(const QString& value) { return value.toStdString(); }
Json field_json(const std::filesystem::path& value)
{
    // u8string() gives UTF-8 whatever the platform's native path encoding. Its char8_t text is a
    // different type from std::string, which is why it is copied character by character.
    const std::u8string text = value.u8string();
    return std::string(text.begin(), text.end());
}
Json field_json(bool value) { return value; }
// Integer fields need this exact type: a plain int converts equally well to bool, std::int64_t and
// double, so the call would be ambiguous and fail to compile.
Json field_json(std::int64_t value) { return value; }
// NaN and infinity have no JSON number form; nlohmann writes them as null when the value is dumped
// to text.
Json field_json(double value) { return value; }
Json field_json(const JsonObject& value) { return value.value(); }
Json field_json(const QStringList& value)
{
    // An explicit array keeps an empty list as [] and not null, which is what a
    // default-constructed Json holds.
    Json array = Json::array();
    for (const auto& item : value) {
        array.push_back(item.toStdString());
    }
    return array;
}

// Declared ahead of the definitions so that the templates can call each other in any nesting, such
// as an optional vector or a map of arrays. For standard types with plain elements,
// argument-dependent lookup searches only namespace std and would not find an overload defined
// further down.
template <typename T> Json field_json(const std::optional<T>& value);
template <typename T> Json field_json(const std::vector<T>& value);
template <typename T, std::size_t N> Json field_json(const std::array<T, N>& value);
template <typename V> Json field_json(const OrderedMap<V>& value);

// Nested records.
template <typename Record>
    requires requires(const Record& record) {
        { to_json(record) } -> std::same_as<Json>;
    }
// Accepts a type only if a one-argument to_json returning Json exists for it. The header declares
// these functions for the records, so a record may hold another whose definition is generated
// later in this file.
Json field_json(const Record& record)
{
    return to_json(record);
}

template <typename T>
Json field_json(const std::optional<T>& value)
{
    // Tests presence, not the value: an optional holding 0, false or empty text is written as that
    // value, and only an absent one becomes null. The key is kept in both cases.
    return value ? field_json(*value) : Json(nullptr);
}

template <typename T>
Json field_json(const std::vector<T>& value)
{
    Json array = Json::array();
    for (const auto& item : value) {
        // Resolves the overload again for the element type, so a vector of records becomes an
        // array of objects.
        array.push_back(field_json(item));
    }
    return array;
}

template <typename T, std::size_t N>
Json field_json(const std::array<T, N>& value)
{
    // The result has N elements, since a std::array has no notion of unfilled places.
    Json array = Json::array();
    for (const auto& item : value) {
        array.push_back(field_json(item));
    }
    return array;
}

template <typename V>
Json field_json(const OrderedMap<V>& value)
{
    Json object = Json::object();
    for (const auto& [key, item] : value) {
        // Assigning to a new key appends it to the ordered object, which preserves the map's
        // iteration order. An empty map stays {}.
        object[key.toStdString()] = field_json(item);
    }
    return object;
}

} // namespace

// Applies macro to each of the remaining arguments.
#define TSVO_PARENS ()
// Forces repeated rescans of its argument, because the preprocessor does not expand a macro inside
// its own expansion. Three levels of four nested calls reach TSVO_EXPAND1 4 x 4 x 4 = 64 times,
// and each rescan can release one more field. The longest list here, RecoveryCandidate with 20
// fields, fits well within that; a list beyond the limit would leave unexpanded macro names in the
// code.
#define TSVO_EXPAND(...) TSVO_EXPAND3(TSVO_EXPAND3(TSVO_EXPAND3(TSVO_EXPAND3(__VA_ARGS__))))
#define TSVO_EXPAND3(...) TSVO_EXPAND2(TSVO_EXPAND2(TSVO_EXPAND2(TSVO_EXPAND2(__VA_ARGS__))))
#define TSVO_EXPAND2(...) TSVO_EXPAND1(TSVO_EXPAND1(TSVO_EXPAND1(TSVO_EXPAND1(__VA_ARGS__))))
#define TSVO_EXPAND1(...) __VA_ARGS__
// __VA_OPT__ makes an empty field list expand to nothing.
#define TSVO_FOR_EACH(macro, ...) __VA_OPT__(TSVO_EXPAND(TSVO_FOR_EACH_STEP(macro, __VA_ARGS__)))
// Emits macro(first) and, if arguments remain, a postponed call for them. TSVO_PARENS turns into
// () only after TSVO_FOR_EACH_AGAIN has been passed over, so that name is not invoked until the
// next rescan. With fields a, b the first pass gives macro(a) and a pending step, and the next
// gives macro(b) and stops.
#define TSVO_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(TSVO_FOR_EACH_AGAIN TSVO_PARENS(macro, __VA_ARGS__))
// Yields the name of the step macro, which then takes the argument list that follows it. This
// indirection is what allows the step to repeat.
#define TSVO_FOR_EACH_AGAIN() TSVO_FOR_EACH_STEP

// For name this gives json["name"] = field_json(record.name); so the enclosing function must have
// variables called json and record. The semicolon is part of the macro, as the loop puts no
// separator between fields.
#define TSVO_JSON_FIELD(field) json[#field] = field_json(record.field);

// Defines both JSON forms of Type from its field names, in declaration order.
#define TSVO_RECORD_JSON(Type, ...)                               \
    Json to_json(const Type& record)                              \
    {                                                             \
        Json json = Json::object();                               \
        TSVO_FOR_EACH(TSVO_JSON_FIELD, __VA_ARGS__)               \
        return json;                                              \
    }                                                             \
    void to_json(Json& json, const Type& record) { json = to_json(record); }

// The order of names in these lists is the key order in the output. A misspelled field fails to
// compile, but a field added to a struct and not listed here is simply absent from its JSON.
TSVO_RECORD_JSON(Project, project_id, name, root, created_at, format_version)
TSVO_RECORD_JSON(ProjectCreationRequest, name, location, project_type, mode, departments, template_name,
                 preset_id)
TSVO_RECORD_JSON(ProjectTemplate, template_id, name, project_type, departments, created_at, updated_at)
TSVO_RECORD_JSON(ProjectMetrics, assets, folders, bytes_total, missing, last_scan_at)

TSVO_RECORD_JSON(ProductionPreset, preset_id, name, node_types, departments, storage_strategy,
                 backup_strategy, qc_pipeline, delivery_pipeline)
TSVO_RECORD_JSON(WorkflowNode, node_id, profile_id, name, node_type, status, notes, checklist, reports,
                 folder_link, assigned_files, assigned_users, estimated_minutes, position_x, position_y,
                 sort_order, branch_name, knowledge, custom)
TSVO_RECORD_JSON(WorkflowEdge, edge_id, profile_id, source_node_id, target_node_id, edge_type)
TSVO_RECORD_JSON(WorkflowProfile, profile_id, preset_id, preset_name, nodes, edges, storage_strategy,
                 backup_strategy, qc_pipeline, delivery_pipeline)
TSVO_RECORD_JSON(WorkflowValidationIssue, severity, code, message, suggested_node_type)
TSVO_RECORD_JSON(WorkflowValidation, valid, issues)
TSVO_RECORD_JSON(WorkflowExplorerSelection, node, folders, files, reports, notes)
TSVO_RECORD_JSON(ProductionDashboard, workflow_percent, department_status, folder_health, missing_assets,
                 qc_percent, delivery_ready, archive_status)

TSVO_RECORD_JSON(LibraryItem, relative_path, name, kind, size, modified_ns, mime_type, favorite, present)
TSVO_RECORD_JSON(FolderVexo, relative_path, file_count, folder_count, total_bytes, missing_files,
                 health_percent, metadata)
TSVO_RECORD_JSON(LibrarySnapshot, root, items, favorites, folder_vexo)
TSVO_RECORD_JSON(VexoHistoryEvent, event_id, relative_path, action, old_path, new_path, user_name, at,
                 operation_serial, detail)

TSVO_RECORD_JSON(AssetRecord, relative_path, name, extension, parent_path, size, modified_ns, mime_type,
                 is_present)
TSVO_RECORD_JSON(AssetIntelligence, relative_path, category, confidence, metadata, analyzed_at)
TSVO_RECORD_JSON(ScanProgress, files, folders, bytes_total, current_path)
TSVO_RECORD_JSON(ScanSummary, scan_id, files, folders, bytes_total, missing, duration_seconds, skipped)

TSVO_RECORD_JSON(AssignProposal, proposal_id, source, destination_relative, category, confidence, action,
                 state, dependency_context, status)
TSVO_RECORD_JSON(ProjectDependency, source_project, reference, resolved_path, category, status, usage,
                 parser, confidence, metadata)
TSVO_RECORD_JSON(SmartProjectAnalysis, analysis_id, project_file, parser, dependencies, created_at)

TSVO_RECORD_JSON(WatchFolder, watch_id, path, enabled, automatic_fix, last_checked_at)
TSVO_RECORD_JSON(WatchEvent, event_id, detected_at, issue_type, path, detail, state, decision)

TSVO_RECORD_JSON(OperationRecord, serial, kind, status, started_at, completed_at, summary, reversible,
                 undone_by, error_message, user, machine, reason, affected_files, duration_ms)
TSVO_RECORD_JSON(OperationItem, ordinal, source, target, size, checksum, status, metadata)
TSVO_RECORD_JSON(TimelineCheckpoint, checkpoint_id, operation_serial, created_at, label, scope, status,
                 affected_files)
TSVO_RECORD_JSON(RenamePreviewItem, group_id, source_relative, old_name, new_name, serial, status, warnings,
                 conflicts)
TSVO_RECORD_JSON(RenameBatchPreview, items, total_files, affected_assets, conflict_count, warning_count,
                 estimated_seconds)
TSVO_RECORD_JSON(SerialProfile, scope_key, project, department, camera, prefix, last_serial, padding,
                 updated_at, user, machine)
TSVO_RECORD_JSON(ProjectEvent, id, at, level, logger, module, message, context)

TSVO_RECORD_JSON(RecoveryCheckpoint, checkpoint_id, created_at, label, operation_serial, state)
TSVO_RECORD_JSON(RecoveryFilter, date_from, date_to, folder, drive, extension, file_type, project,
                 minimum_size, maximum_size, status)
TSVO_RECORD_JSON(RecoveryCandidate, candidate_id, scan_id, mode, source_path, source_drive, original_name,
                 recovered_name, original_folder, hierarchy_relative, deleted_at, size, extension,
                 file_type, quality, probability, health_score, integrity_score, status, offset, length)
TSVO_RECORD_JSON(RecoveryScanResult, scan_id, mode, source, candidates, scanned_bytes, duration_seconds)
TSVO_RECORD_JSON(RecoveryOperationResult, operation_serial, source_drive, destination, method,
                 recovered_files, recovered_folders, failed_files, skipped_files, bytes_recovered,
                 duration_seconds)
TSVO_RECORD_JSON(RecoveryActivityRow, time, serial, title, state)
TSVO_RECORD_JSON(RecoveryJournalCounts, verified, needs_attention)

TSVO_RECORD_JSON(CloneOptions, mode, verification_methods, selected_paths, delete_extraneous)
TSVO_RECORD_JSON(CloneReport, operation_serial, mode, destination, total_files, copied_files, skipped_files,
                 failed_files, verified_files, bytes_copied, duration_seconds, transfer_bytes_per_second)

TSVO_RECORD_JSON(HealthReport, healthy, database_results, indexed_assets, missing_assets, changed_assets,
                 checked_at, notes, duplicate_assets, corrupted_assets, broken_links, offline_drives,
                 missing_metadata, category_scores, recommendations)
TSVO_RECORD_JSON(ReportResult, path, format_name, asset_count, generated_at, metadata)
TSVO_RECORD_JSON(SearchResult, category, title, detail, location, relevance)
TSVO_RECORD_JSON(NotificationRecord, notification_id, at, severity, title, message, module, read)
TSVO_RECORD_JSON(DashboardSnapshot, project_name, assets, folders, storage_bytes, available_percent,
                 disk_total, disk_used, disk_free, database_status, module_status, recent_projects,
                 recent_operations, recent_notifications, recent_errors, statistics)

TSVO_RECORD_JSON(PluginDescriptor, plugin_id, name, version, module_kind, entry_point, enabled, source,
                 api_version)
TSVO_RECORD_JSON(PerformanceSnapshot, startup_seconds, memory_bytes, cpu_seconds, active_tasks,
                 database_bytes, indexed_assets)
TSVO_RECORD_JSON(MaintenanceResult, action, successful, detail, affected_databases, output)
TSVO_RECORD_JSON(QAResult, passed, checked_at, checks, duration_seconds, release_ready)

// The name template is a C++ keyword as a member name; its JSON key keeps
// the stored name "template".
Json to_json(const RenamePattern& record)
{
    // Written by hand since one key differs from its field name. That key is set before the loop
    // so that it comes first; the loop then adds the other fields to the same object.
    Json json = Json::object();
    json["template"] = field_json(record.name_template);
    TSVO_FOR_EACH(TSVO_JSON_FIELD, project_prefix, department_prefix, camera_prefix, scene, shot, take,
                  sequence, custom_text, separator, padding)
    return json;
}

void to_json(Json& json, const RenamePattern& record)
{
    // Picks the one-argument overload, which already returns Json, so the assignment does not lead
    // back into this function.
    json = to_json(record);
}

// A device also carries the line it is shown by.
Json to_json(const StorageDevice& record)
{
    // The local names json and record are required by the field macro. The last key, display_name,
    // is computed from the record at the time of conversion and is not a stored field, so it is
    // assigned separately after the loop.
    Json json = Json::object();
    TSVO_FOR_EACH(TSVO_JSON_FIELD, identifier, name, raw_path, size, mount_point, internal, whole_disk)
    json["display_name"] = field_json(display_name(record));
    return json;
}

void to_json(Json& json, const StorageDevice& record)
{
    // Delegates to the one-argument form, so both ways of converting a device include the computed
    // display_name.
    json = to_json(record);
}

#undef TSVO_RECORD_JSON
#undef TSVO_JSON_FIELD
#undef TSVO_FOR_EACH_AGAIN
#undef TSVO_FOR_EACH_STEP
#undef TSVO_FOR_EACH
#undef TSVO_EXPAND1
#undef TSVO_EXPAND2
#undef TSVO_EXPAND3
#undef TSVO_EXPAND
#undef TSVO_PARENS

} // namespace tsvo
