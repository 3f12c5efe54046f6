/*
 * Tests candidates against a filter and writes that filter as JSON. passes_filter joins one small
 * test for each field, and each test passes when its field is not set, so an empty filter keeps
 * every candidate. filter_json treats empty text as unset in the same way, so the stored form
 * agrees with what was tested.
 */
#include "services/recovery/recovery_filter.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "utilities/json_writer.hpp"

namespace tsvo::recovery {

namespace {

bool is_set(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool contains_folded(const QString& text, const QString& part)
{
    return part.isEmpty() || casefold(text).contains(casefold(part));
}

bool equals_folded(const QString& text, const QString& wanted)
{
    return wanted.isEmpty() || casefold(text) == casefold(wanted);
}

// The wanted extension may come with or without its dot and with spaces around it: "JPG", ".jpg"
// and " jpg " all match a candidate's ".jpg". The candidate's own extension is compared as it is,
// so it must carry the dot.
bool extension_matches(const QString& candidate_extension, const QString& wanted)
{
    QString extension = wanted.trimmed();
    if (extension.isEmpty()) {
        return true;
    }
    if (!extension.startsWith(QLatin1Char('.'))) {
        extension.prepend(QLatin1Char('.'));
    }
    return casefold(candidate_extension) == casefold(extension);
}

bool date_matches(const RecoveryFilter& filter, const std::optional<QString>& deleted_at)
{
    if (!is_set(filter.date_from) && !is_set(filter.date_to)) {
        return true;
    }
    if (!deleted_at) {
        return false;
    }
    // The first ten characters of an ISO time are its date, and such dates sort as text:
    // "2024-05-31T22:10:00" gives "2024-05-31", which a date_to of "2024-05-31" still admits. The
    // bounds must be plain YYYY-MM-DD too, since a longer text sorts after its own day.
    const QString day = deleted_at->left(10);
    if (is_set(filter.date_from) && day < *filter.date_from) {
        return false;
    }
    return !(is_set(filter.date_to) && day > *filter.date_to);
}

nlohmann::json text_value(const QString& text)
{
    return text.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(text.toStdString());
}

nlohmann::json text_value(const std::optional<QString>& text)
{
    return is_set(text) ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}

nlohmann::json number_value(const std::optional<std::int64_t>& number)
{
    return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

} // namespace

// Folder, drive and project match any part of the candidate's text, while file type and status
// must match it whole.
bool passes_filter(const RecoveryFilter& filter, const RecoveryCandidate& candidate)
{
    return contains_folded(candidate.original_folder, filter.folder)
           && contains_folded(candidate.source_drive, filter.drive)
           && extension_matches(candidate.extension, filter.extension)
           && equals_folded(candidate.file_type, filter.file_type)
           && contains_folded(candidate.hierarchy_relative, filter.project)
           && equals_folded(candidate.status, filter.status)
           && (!filter.minimum_size || candidate.size >= *filter.minimum_size)
           && (!filter.maximum_size || candidate.size <= *filter.maximum_size)
           && date_matches(filter, candidate.deleted_at);
}

std::string filter_json(const RecoveryFilter& filter)
{
    // The JSON object sorts its keys itself, so the order of these assignments does not matter.
    nlohmann::json object = nlohmann::json::object();
    object["date_from"] = text_value(filter.date_from);
    object["date_to"] = text_value(filter.date_to);
    object["drive"] = text_value(filter.drive);
    object["extension"] = text_value(filter.extension);
    object["file_type"] = text_value(filter.file_type);
    object["folder"] = text_value(filter.folder);
    object["maximum_size"] = number_value(filter.maximum_size);
    object["minimum_size"] = number_value(filter.minimum_size);
    object["project"] = text_value(filter.project);
    object["status"] = text_value(filter.status);
    return write_json(object);
}

} // namespace tsvo::recovery
