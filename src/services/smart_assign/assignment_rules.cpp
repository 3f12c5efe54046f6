/*
 * Maps the category of an incoming file to a department, builds its project-relative destination
 * and decides which dependencies a collection mode wants. The destination builders share one
 * shape, department folder, leaf folder, file name, and differ in how they pick the leaf.
 * Categories and modes are compared exactly, including case, and unknown text falls back to a
 * broad default, not an error.
 */
#include "services/smart_assign/assignment_rules.hpp"

#include <array>
#include <utility>

#include "core/production/department_structure.hpp"

namespace tsvo::smart_assign {

namespace {

const QString DOCUMENTS = QStringLiteral("Documents");

} // namespace

QString department_of_category(const QString& category)
{
    // The array size is written out, so it has to change with the rows. A size larger than the
    // number of rows would leave an empty pair that matches an empty category and returns an empty
    // department.
    static const std::array<std::pair<QString, QString>, 14> departments = {{
        {"Camera", "Camera"},
        {"Audio", "Audio"},
        {"Graphics", "Graphics"},
        {"Color", "Color"},
        {"Delivery", "Delivery"},
        {"VFX", "VFX"},
        {"Proxy", "Proxy"},
        {"Documents", "Documents"},
        {"Reference", "Documents"},
        {"Fonts", "Graphics"},
        {"Subtitles", "Documents"},
        {"Project Files", "Documents"},
        {"Cache", "Proxy"},
        {"Unknown References", "Documents"},
    }};
    for (const auto& [known, department] : departments) {
        if (known == category) {
            return department;
        }
    }
    return DOCUMENTS;
}

QString department_folder_of_category(const QString& category)
{
    return department_folder(department_of_category(category));
}

QString selection_destination(const QString& category, const QString& name)
{
    // "Reference" and "Documents" share a department, so the leaf is what keeps reference files
    // apart. "Audio" with "a.wav" gives "05_AUDIO/IMPORTS/a.wav".
    const QString leaf = category == QLatin1String("Reference") ? QStringLiteral("REFERENCE") : QStringLiteral("IMPORTS");
    return department_folder_of_category(category) + '/' + leaf + '/' + name;
}

QString project_file_destination(const QString& name)
{
    // The same folder that dependency_destination gives for "Project Files", so a project file and
    // a referenced one of the same name get the same destination.
    return department_folder(DOCUMENTS) + QStringLiteral("/PROJECT_FILES/") + name;
}

QString dependency_destination(const QString& category, const QString& name)
{
    // The leaf is looked up apart from the department: "Fonts" goes to the Graphics folder under
    // "FONTS". A category without a row here, such as "Audio", gives "05_AUDIO/COLLECTED/" and the
    // name.
    static const std::array<std::pair<QString, QString>, 5> leaves = {{
        {"Fonts", "FONTS"},
        {"Subtitles", "SUBTITLES"},
        {"Project Files", "PROJECT_FILES"},
        {"Cache", "CACHE"},
        {"Color", "LUTS"},
    }};
    QString leaf = QStringLiteral("COLLECTED");
    for (const auto& [known, folder] : leaves) {
        if (known == category) {
            leaf = folder;
        }
    }
    return department_folder_of_category(category) + '/' + leaf + '/' + name;
}

QString additional_source_destination(const QString& category, const QString& name)
{
    // Unlike selection_destination, this uses "IMPORTS" for "Reference" as well.
    return department_folder_of_category(category) + QStringLiteral("/IMPORTS/") + name;
}

bool collection_mode_admits(const QString& mode, const QString& category, const QString& status)
{
    const QString trimmed = mode.trimmed();
    // Any status other than exactly "Online" counts as offline. The category modes below ignore
    // this value, so "Collect Audio Only" also admits an audio file that was not found.
    const bool online = status == QLatin1String("Online");
    const auto is = [&](std::initializer_list<const char*> modes) {
        for (const char* known : modes) {
            if (trimmed == QLatin1String(known)) {
                return true;
            }
        }
        return false;
    };
    if (is({"Collect Online Media"})) {
        return online;
    }
    if (is({"Collect Offline Media", "Collect Missing Media"})) {
        return !online;
    }
    if (is({"Collect RAW Only", "Collect Original Camera Media"})) {
        return category == QLatin1String("Camera");
    }
    if (is({"Collect Proxy Only"})) {
        return category == QLatin1String("Proxy");
    }
    if (is({"Collect Audio Only", "Collect Audio"})) {
        return category == QLatin1String("Audio");
    }
    if (is({"Collect Graphics Only", "Collect Graphics"})) {
        return category == QLatin1String("Graphics");
    }
    if (is({"Collect Fonts"})) {
        return category == QLatin1String("Fonts");
    }
    if (is({"Collect LUTs"})) {
        return category == QLatin1String("Color");
    }
    if (is({"Collect Titles"})) {
        return category == QLatin1String("Graphics") || category == QLatin1String("Subtitles");
    }
    if (is({"Collect Subtitles"})) {
        return category == QLatin1String("Subtitles");
    }
    if (is({"Collect Project Files"})) {
        return category == QLatin1String("Project Files");
    }
    // "Collect Everything" and its kin, an empty mode and any other text.
    return true;
}

// A mode without a branch in collection_mode_admits admits everything, so a new entry meant to
// filter needs one there with the same spelling.
const QStringList& offered_collection_modes()
{
    static const QStringList modes = {
        "Collect Everything",    "Collect Used Media",   "Collect Timeline Media", "Collect Online Media",
        "Collect Offline Media", "Collect Missing Media", "Collect RAW Only",       "Collect Proxy Only",
        "Collect Audio Only",    "Collect Graphics Only", "Collect Fonts",          "Collect LUTs",
        "Collect Titles",        "Collect Project Files", "Custom Collection",
    };
    return modes;
}

const QStringList& offered_relink_modes()
{
    // DEFAULT_RELINK_MODE spells out the first entry separately, so the two have to change
    // together.
    static const QStringList modes = {"Collect Only", "Relink Only", "Relink + Collect", "Relink + Clone",
                                      "Relink + Archive"};
    return modes;
}

} // namespace tsvo::smart_assign
