#pragma once

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace tsvo {

// JSON form of every value record: an object keyed by the field names in
// declaration order. Text and paths become UTF-8 strings, an absent optional
// becomes null, maps become objects in insertion order, nested records become
// objects and tuples of text become arrays. RenamePattern::name_template is
// written under the key "template".
//
// Each record also gets the two-argument form that nlohmann looks up by
// argument-dependent lookup, so `nlohmann::ordered_json j = record;` works.
#define TSVO_DECLARE_RECORD_JSON(Type)                       \
    nlohmann::ordered_json to_json(const Type& record);      \
    void to_json(nlohmann::ordered_json& json, const Type& record);

TSVO_DECLARE_RECORD_JSON(Project)
TSVO_DECLARE_RECORD_JSON(ProjectCreationRequest)
TSVO_DECLARE_RECORD_JSON(ProjectTemplate)
TSVO_DECLARE_RECORD_JSON(ProjectMetrics)
TSVO_DECLARE_RECORD_JSON(ProductionPreset)
TSVO_DECLARE_RECORD_JSON(WorkflowNode)
TSVO_DECLARE_RECORD_JSON(WorkflowEdge)
TSVO_DECLARE_RECORD_JSON(WorkflowProfile)
TSVO_DECLARE_RECORD_JSON(WorkflowValidationIssue)
TSVO_DECLARE_RECORD_JSON(WorkflowValidation)
TSVO_DECLARE_RECORD_JSON(WorkflowExplorerSelection)
TSVO_DECLARE_RECORD_JSON(ProductionDashboard)
TSVO_DECLARE_RECORD_JSON(LibraryItem)
TSVO_DECLARE_RECORD_JSON(FolderVexo)
TSVO_DECLARE_RECORD_JSON(LibrarySnapshot)
TSVO_DECLARE_RECORD_JSON(VexoHistoryEvent)
TSVO_DECLARE_RECORD_JSON(AssetRecord)
TSVO_DECLARE_RECORD_JSON(AssetIntelligence)
TSVO_DECLARE_RECORD_JSON(ScanProgress)
TSVO_DECLARE_RECORD_JSON(ScanSummary)
TSVO_DECLARE_RECORD_JSON(AssignProposal)
TSVO_DECLARE_RECORD_JSON(ProjectDependency)
TSVO_DECLARE_RECORD_JSON(SmartProjectAnalysis)
TSVO_DECLARE_RECORD_JSON(WatchFolder)
TSVO_DECLARE_RECORD_JSON(WatchEvent)
TSVO_DECLARE_RECORD_JSON(OperationRecord)
TSVO_DECLARE_RECORD_JSON(OperationItem)
TSVO_DECLARE_RECORD_JSON(TimelineCheckpoint)
TSVO_DECLARE_RECORD_JSON(RenamePattern)
TSVO_DECLARE_RECORD_JSON(RenamePreviewItem)
TSVO_DECLARE_RECORD_JSON(RenameBatchPreview)
TSVO_DECLARE_RECORD_JSON(SerialProfile)
TSVO_DECLARE_RECORD_JSON(ProjectEvent)
TSVO_DECLARE_RECORD_JSON(RecoveryCheckpoint)
TSVO_DECLARE_RECORD_JSON(RecoveryFilter)
TSVO_DECLARE_RECORD_JSON(RecoveryCandidate)
TSVO_DECLARE_RECORD_JSON(RecoveryScanResult)
TSVO_DECLARE_RECORD_JSON(RecoveryOperationResult)
TSVO_DECLARE_RECORD_JSON(RecoveryActivityRow)
TSVO_DECLARE_RECORD_JSON(RecoveryJournalCounts)
TSVO_DECLARE_RECORD_JSON(StorageDevice)
TSVO_DECLARE_RECORD_JSON(CloneOptions)
TSVO_DECLARE_RECORD_JSON(CloneReport)
TSVO_DECLARE_RECORD_JSON(HealthReport)
TSVO_DECLARE_RECORD_JSON(ReportResult)
TSVO_DECLARE_RECORD_JSON(SearchResult)
TSVO_DECLARE_RECORD_JSON(NotificationRecord)
TSVO_DECLARE_RECORD_JSON(DashboardSnapshot)
TSVO_DECLARE_RECORD_JSON(PluginDescriptor)
TSVO_DECLARE_RECORD_JSON(PerformanceSnapshot)
TSVO_DECLARE_RECORD_JSON(MaintenanceResult)
TSVO_DECLARE_RECORD_JSON(QAResult)

#undef TSVO_DECLARE_RECORD_JSON

// The JSON form of any record, for generic callers.
template <typename Record>
nlohmann::ordered_json record_json(const Record& record)
{
    return to_json(record);
}

} // namespace tsvo
