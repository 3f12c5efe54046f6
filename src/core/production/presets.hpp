#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "core/records/workflow_records.hpp"

namespace tsvo {

// PRESET_NAMES: the sixteen production presets in catalogue order, from
// "Feature Film" to "Custom Workflow".
const QStringList& preset_names();

// The identifier of a preset name: case-folded, each blank replaced by "-"
// ("Feature Film" -> "feature-film").
QString preset_id(const QString& name);

// The lookup key for a preset name or identifier: trimmed, case-folded, each
// "_" and each blank replaced by "-" (runs are kept, not collapsed).
QString normalise_preset_key(const QString& name_or_id);

// The preset whose identifier equals normalise_preset_key(name_or_id), so
// "VFX_ONLY", "vfx only" and "vfx-only" all give VFX Only. Any other text,
// including production type names such as "Movie", gives Feature Film.
ProductionPreset production_preset(const QString& name_or_id);

// The sixteen presets in catalogue order.
std::vector<ProductionPreset> all_presets();

} // namespace tsvo
