#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace tsvo {

// One production department: its name, the numbered folder it lives in at the
// project root, and its standard subdepartments in folder-creation order.
struct DepartmentDefinition {
    QString name{};
    QString folder{};
    QStringList subdepartments{};

    bool operator==(const DepartmentDefinition&) const = default;
};

// The fourteen departments in structure order (Camera ... Documents). This is
// the order of folder creation, of department sort order in the project
// database, and of every department list the system produces.
const std::vector<DepartmentDefinition>& department_structure();

// The department with exactly this name, or nullptr.
const DepartmentDefinition* find_department(const QString& name);

// The numbered folder of a known department ("Camera" -> "01_CAMERA"); for any
// other name, the name in upper case with each blank replaced by "_"
// ("Sound Design" -> "SOUND_DESIGN").
QString department_folder(const QString& department);

// The folder of a subdepartment: upper case, each blank replaced by "_", each
// "&" replaced by "AND" ("Final Mix" -> "FINAL_MIX", "R&D" -> "RANDD").
QString subdepartment_folder(const QString& name);

} // namespace tsvo
