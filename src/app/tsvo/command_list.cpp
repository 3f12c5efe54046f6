#include "command.hpp"

namespace tsvo::cli {

Command init_command();
Command validate_command();
Command open_command();

const std::vector<Command>& all_commands()
{
    static const std::vector<Command> commands = {
        init_command(),
        validate_command(),
        open_command(),
    };
    return commands;
}

} // namespace tsvo::cli
