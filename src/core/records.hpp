#pragma once

// Every value record of the core layer.
#include "core/records/asset_records.hpp"
#include "core/records/clone_records.hpp"
#include "core/records/event_records.hpp"
#include "core/records/health_records.hpp"
#include "core/records/history_records.hpp"
#include "core/records/library_records.hpp"
#include "core/records/placement_records.hpp"
#include "core/records/platform_records.hpp"
#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "core/records/storage_records.hpp"
#include "core/records/watch_records.hpp"
#include "core/records/workflow_records.hpp"
