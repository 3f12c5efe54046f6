/*
 * Hands the process arguments to run_workspace and returns its exit status.
 */
#include "ui/program/program_entry.hpp"

int main(int argc, char** argv)
{
    return tsvo::ui::run_workspace(argc, argv);
}
