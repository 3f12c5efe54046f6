/*
 * Holds the fixed table of departments and derives folder names from it. Lookups scan the table by
 * exact name; a department found there uses its stored numbered folder, while other names, and all
 * subdepartments, get a folder computed from their text.
 */
#include "core/production/department_structure.hpp"

namespace tsvo {

const std::vector<DepartmentDefinition>& department_structure()
{
    // Built once on first use and never changed, so references to it and the pointers
    // find_department returns stay valid until the program ends. The folder numbers follow the
    // position in the list, so a new row in the middle would need the later ones renumbered.
    static const std::vector<DepartmentDefinition> structure = {
        {"Camera", "01_CAMERA", {"Originals", "Cards", "Reports", "Stills"}},
        {"DIT", "02_DIT", {"Offloads", "Checksums", "Reports", "Transcodes"}},
        {"Proxy", "03_PROXY", {"Editorial", "Review", "Web", "Mobile"}},
        {"Editorial", "04_EDITORIAL", {"Resolve", "Premiere", "Avid", "XML", "EDL", "DRT"}},
        {"Audio", "05_AUDIO", {"Boom", "Lav", "ADR", "Foley", "Mix", "Final Mix"}},
        {"ADR", "06_ADR", {"Cues", "Recordings", "Edits", "Approved"}},
        {"Foley", "07_FOLEY", {"Recordings", "Edits", "Designed", "Approved"}},
        {"Music", "08_MUSIC", {"Compositions", "Stems", "Mixes", "Masters"}},
        {"VFX", "09_VFX", {"Plates", "Shots", "EXR", "Comps", "Review", "Final"}},
        {"Graphics", "10_GRAPHICS", {"Design", "PSD", "AI", "Renders", "Final"}},
        {"Color", "11_COLOR", {"Projects", "LUT", "Stills", "Renders", "Masters"}},
        {"Delivery", "12_DELIVERY", {"Review", "Broadcast", "OTT", "DCP", "IMF", "Masters"}},
        {"Archive", "13_ARCHIVE", {"Camera", "Audio", "Projects", "Masters", "Checksums"}},
        {"Documents", "14_DOCUMENTS", {"Scripts", "Schedules", "Reports", "Legal", "Metadata"}},
    };
    return structure;
}

const DepartmentDefinition* find_department(const QString& name)
{
    for (const auto& department : department_structure()) {
        // The match is case-sensitive: "camera" is not found, and department_folder then gives
        // "CAMERA" rather than "01_CAMERA".
        if (department.name == name) {
            return &department;
        }
    }
    return nullptr;
}

QString department_folder(const QString& department)
{
    if (const DepartmentDefinition* known = find_department(department)) {
        return known->folder;
    }
    return department.toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString subdepartment_folder(const QString& name)
{
    // Blanks around an ampersand survive as underscores: "Sound & Mix" becomes "SOUND_AND_MIX".
    return name.toUpper()
        .replace(QLatin1Char(' '), QLatin1Char('_'))
        .replace(QLatin1Char('&'), QLatin1String("AND"));
}

} // namespace tsvo
