/*
 * Turns a saved preview back into AssignProposal records, checking its shape on the way. The file
 * is read under a size limit, parsed, required to be a list, and converted item by item. The
 * checks end in one helper that throws, so the caller gets either the full list or a single
 * message naming the first problem.
 */
#include "assign_plan.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/bounded_file_read.hpp"

namespace tsvo::cli {

namespace {

// Being noreturn, it lets callers use a value right after the check that guards it.
[[noreturn]] void not_a_preview(const std::string& what)
{
    throw FileVexoError("Not a Smart Assign preview: " + what + ".");
}

// The number is the proposal's place in the list counted from 1, and is used only in the message.
std::string text_field(const nlohmann::json& item, const char* key, std::size_t number)
{
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string()) {
        not_a_preview("proposal " + std::to_string(number) + " has no text \"" + key + "\"");
    }
    return found->get<std::string>();
}

QString qtext_field(const nlohmann::json& item, const char* key, std::size_t number)
{
    return QString::fromStdString(text_field(item, key, number));
}

AssignProposal proposal_from(const nlohmann::json& item, std::size_t number)
{
    if (!item.is_object()) {
        not_a_preview("proposal " + std::to_string(number) + " is not an object");
    }
    // Whole numbers pass as well as fractions: 90 and 90.5 both become a double. Keys that are not
    // looked up here are ignored.
    const auto confidence = item.find("confidence");
    if (confidence == item.end() || !confidence->is_number()) {
        not_a_preview("proposal " + std::to_string(number) + " has no number \"confidence\"");
    }
    return AssignProposal{
        .proposal_id = qtext_field(item, "proposal_id", number),
        .source = std::filesystem::path(text_field(item, "source", number)),
        .destination_relative = qtext_field(item, "destination_relative", number),
        .category = qtext_field(item, "category", number),
        .confidence = confidence->get<double>(),
        .action = qtext_field(item, "action", number),
        .state = qtext_field(item, "state", number),
        .dependency_context = qtext_field(item, "dependency_context", number),
        .status = qtext_field(item, "status", number),
    };
}

} // namespace

std::vector<AssignProposal> read_assign_plan(const std::filesystem::path& file)
{
    std::optional<std::string> content;
    try {
        content = read_file_within_limit(file, ASSIGN_PLAN_LIMIT);
    } catch (const OsError& error) {
        not_a_preview(std::string(error.what()));
    }
    // No content means the limit was exceeded; an empty file does have content and fails at the
    // parse below.
    if (!content) {
        not_a_preview("the file holds more than " + format_thousands(ASSIGN_PLAN_LIMIT).toStdString() + " bytes");
    }
    nlohmann::json plan;
    try {
        plan = nlohmann::json::parse(*content);
    } catch (const nlohmann::json::exception&) {
        not_a_preview("the file is not JSON");
    }
    if (!plan.is_array()) {
        not_a_preview("the file does not hold a list of proposals");
    }
    std::vector<AssignProposal> proposals;
    proposals.reserve(plan.size());
    // Stops at the first bad item: if the second of three lacks "action", the message says
    // proposal 2 and no list is returned. An empty JSON list gives an empty result.
    for (std::size_t index = 0; index < plan.size(); ++index) {
        proposals.push_back(proposal_from(plan[index], index + 1));
    }
    return proposals;
}

} // namespace tsvo::cli
