#pragma once

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"

namespace tsvo {

// The fourteen workflow stage types in list order ("Production" ... "Archive").
const QStringList& workflow_node_types();

// The order in which a preset lays out its stages. It holds the same fourteen
// types as workflow_node_types() but puts "Folder Creation" second.
const QStringList& full_stage_sequence();

// The project folder a stage type is linked to, relative to the project root
// ("Ingest" -> "02_DIT/OFFLOADS"). Empty for "Folder Creation", which has no
// link, and for unknown types.
QString node_folder_link(const QString& node_type);

// What the system knows about a stage type: {"purpose": text, "checklist":
// [text...]}, plus "guidance": [text...] for "DI", "Audio" and "Delivery".
// The empty object for unknown types.
JsonObject node_knowledge(const QString& node_type);

} // namespace tsvo
