#pragma once

// The production vocabulary: production types, departments, workflow stage
// types and production presets.
#include "core/production/department_structure.hpp"
#include "core/production/presets.hpp"
#include "core/production/production_types.hpp"
#include "core/production/workflow_stages.hpp"
