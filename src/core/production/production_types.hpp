#pragma once

#include <QString>
#include <QStringList>

#include "core/ordered_map.hpp"

namespace tsvo {

// PROJECT_TYPES: the production types an operator can choose, in display
// order, from "Movie" to "Custom Workflow".
const QStringList& project_types();

// True when text is exactly one of project_types().
bool is_project_type(const QString& text);

// The departments a production type uses, in department-structure order,
// each with its full list of standard subdepartments. An unknown type gives
// the map of "Movie" (all fourteen departments).
DepartmentMap department_map(const QString& project_type);

} // namespace tsvo
