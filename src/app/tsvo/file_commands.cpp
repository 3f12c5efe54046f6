#include "command.hpp"

namespace tsvo::cli {

Command hash_command()
{
    return Command{"hash", "Print the SHA-256 of files.", {"FILE..."}, {}, {}};
}

Command copy_command()
{
    return Command{"copy", "Copy a file without replacing anything and verify it.", {"SOURCE", "TARGET"}, {}, {}};
}

Command move_command()
{
    return Command{"move", "Move a file without replacing anything and verify it.", {"SOURCE", "TARGET"}, {}, {}};
}

} // namespace tsvo::cli
