/*
 * Supplies the listing function for a project's event log; project_listing_command() handles the
 * options, opens the project and prints the records, 50 at most by default.
 */
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/project_event_log.hpp"

namespace tsvo::cli {

Command events_command()
{
    return project_listing_command(
        "events", "Show the newest rows of a project's event log.", "At most this many (default 50).", 50,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.events->recent(project, limit));
        });
}

} // namespace tsvo::cli
