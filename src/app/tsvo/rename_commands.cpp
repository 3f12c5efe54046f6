#include "command.hpp"

namespace tsvo::cli {

Command rename_groups_command()
{
    return Command{"rename groups", "List the asset groups a batch rename would use.", {"FOLDER"}, {}, {}};
}

Command rename_preview_command()
{
    return Command{"rename preview", "Preview a grouped batch rename.", {"FOLDER"}, {}, {}};
}

Command rename_save_pattern_command()
{
    return Command{"rename save-pattern", "Save a rename pattern in the project.", {"FOLDER", "NAME"}, {}, {}};
}

Command rename_patterns_command()
{
    return Command{"rename patterns", "List the project's saved rename patterns.", {"FOLDER"}, {}, {}};
}

} // namespace tsvo::cli
