#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "core/record_json.hpp"

namespace tsvo {
namespace {

// Counts the fields of an aggregate: the largest N for which T{a1, ..., aN}
// is valid when every ai converts to anything.
struct AnyField {
    template <typename T>
    operator T() const;
};

template <typename T, std::size_t... I>
constexpr bool brace_constructible(std::index_sequence<I...>)
{
    return requires { T{(static_cast<void>(I), AnyField{})...}; };
}

template <typename T, std::size_t N = 0>
constexpr std::size_t field_count()
{
    if constexpr (N > 32) {
        return N;
    } else if constexpr (brace_constructible<T>(std::make_index_sequence<N + 1>{})) {
        return field_count<T, N + 1>();
    } else {
        return N;
    }
}

// Every record's JSON object has one distinct key per field, so no field was
// left out of its JSON form or written twice.
template <typename T>
class RecordJsonFieldsTest : public ::testing::Test {};

using AllRecords = ::testing::Types<
    Project, ProjectCreationRequest, ProjectTemplate, ProjectMetrics, ProductionPreset, WorkflowNode,
    WorkflowEdge, WorkflowProfile, WorkflowValidationIssue, WorkflowValidation, WorkflowExplorerSelection,
    ProductionDashboard, LibraryItem, FolderVexo, LibrarySnapshot, VexoHistoryEvent, AssetRecord,
    AssetIntelligence, ScanProgress, ScanSummary, AssignProposal, ProjectDependency, SmartProjectAnalysis,
    WatchFolder, WatchEvent, OperationRecord, OperationItem, TimelineCheckpoint, RenamePattern, RenamePreviewItem,
    RenameBatchPreview, SerialProfile, ProjectEvent, RecoveryCheckpoint, RecoveryFilter, RecoveryCandidate,
    RecoveryScanResult, RecoveryOperationResult, CloneOptions, CloneReport, HealthReport, ReportResult,
    SearchResult, NotificationRecord, DashboardSnapshot, PluginDescriptor, PerformanceSnapshot,
    MaintenanceResult, QAResult>;
TYPED_TEST_SUITE(RecordJsonFieldsTest, AllRecords);

TYPED_TEST(RecordJsonFieldsTest, OneKeyPerField)
{
    const auto json = record_json(TypeParam{});
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.size(), field_count<TypeParam>());
    EXPECT_EQ(TypeParam{}, TypeParam{});
}

} // namespace
} // namespace tsvo
