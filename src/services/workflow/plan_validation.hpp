#pragma once

#include "core/records/workflow_records.hpp"

namespace tsvo::workflow {

// Checks a plan against the production rules, in this order: a missing
// Delivery (an error); the recommended Editorial, QC, Audio and DI stages
// (warnings, not for the single-department presets); a circular
// dependency (an error); each dependency on a stage that is not in the plan
// (an error); then per stage in plan order a missing input and a missing
// output (warnings). Valid when there is no error.
WorkflowValidation validate_plan(const WorkflowProfile& profile);

} // namespace tsvo::workflow
