#pragma once

#include <QString>
#include <QStringList>

#include "core/records/workflow_records.hpp"

namespace tsvo::workflow {

// The "checklist" items of a stage type's knowledge, as text.
QStringList checklist_of(const JsonObject& knowledge);

// A fresh random id in the 36-character hyphenated form.
QString new_workflow_id();

// The plan a preset lays out, under a new profile id: one stage per type in
// the preset's order on the main line, VFX, DI and Audio on parallel
// branches beside Editorial (when the preset has Editorial), "Sequence"
// edges along the main line and, when the plan also has QC, each branch
// fed by Editorial ("Parallel") and feeding QC ("Merge") in place of the
// direct Editorial to QC edge.
WorkflowProfile generate_plan(const ProductionPreset& preset);

} // namespace tsvo::workflow
