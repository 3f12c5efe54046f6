/*
 * Builds the one table of subcommands that all_commands() hands out. The factory functions are
 * declared here rather than in command.hpp, and their bodies live in other source files,
 * history_command() in history_commands.cpp for example. The linker joins the two, so name,
 * signature and namespace must agree on both sides. Each factory returns its Command by value, and
 * the table keeps them in the order they are listed.
 */
#include "command.hpp"

namespace tsvo::cli {

// A new subcommand needs two entries in this file: a declaration in this block and a call in the
// table below. With the declaration alone the program still builds, but the command is absent from
// what all_commands() returns.
Command init_command();
Command validate_command();
Command open_command();
Command create_command();
Command info_command();
Command note_command();
Command presets_command();
Command recent_command();
Command serial_next_command();
Command serial_reserve_command();
Command serial_profiles_command();
// The events and checkpoints commands are both built by project_listing_command(); history has a
// body of its own because its --serial option switches to a single operation.
Command events_command();
Command history_command();
Command checkpoints_command();
Command scan_command();
Command assets_command();
Command analyze_command();
Command classify_command();
Command templates_command();
Command template_export_command();
Command template_import_command();
// hash, copy and move work on plain paths and open no project.
Command hash_command();
Command copy_command();
Command move_command();
Command rename_groups_command();
Command rename_preview_command();
Command rename_save_pattern_command();
Command rename_patterns_command();
Command rename_file_command();
Command rename_apply_command();
Command undo_command();
Command redo_command();
Command time_machine_command();
Command references_command();
Command assign_preview_command();
Command assign_apply_command();
Command clone_command();
Command clone_report_command();
Command devices_command();
Command recover_scan_command();
Command recover_candidates_command();
Command recover_restore_command();
Command recover_journal_command();
Command recover_activity_command();
Command recover_verify_command();
Command workflow_show_command();
Command workflow_types_command();
Command workflow_apply_command();
Command workflow_add_stage_command();
Command workflow_update_stage_command();
Command workflow_move_stage_command();
Command workflow_duplicate_stage_command();
Command workflow_delete_stage_command();
Command workflow_connect_command();
Command workflow_disconnect_command();
Command workflow_validate_command();
Command workflow_save_template_command();
Command workflow_templates_command();
Command workflow_explorer_command();
Command workflow_dashboard_command();

const std::vector<Command>& all_commands()
{
    // A function-local static is filled on the first call instead of at program start, so the
    // factories do not depend on the order in which globals of other files are initialised. Later
    // calls reuse the same vector. If a factory throws, the vector counts as unbuilt and the next
    // call starts over. A factory must not call all_commands() itself, because re-entering this
    // initialisation is undefined behaviour.
    static const std::vector<Command> commands = {
        init_command(),
        validate_command(),
        open_command(),
        create_command(),
        info_command(),
        note_command(),
        presets_command(),
        recent_command(),
        serial_next_command(),
        serial_reserve_command(),
        serial_profiles_command(),
        events_command(),
        history_command(),
        checkpoints_command(),
        scan_command(),
        assets_command(),
        analyze_command(),
        classify_command(),
        templates_command(),
        template_export_command(),
        template_import_command(),
        hash_command(),
        copy_command(),
        move_command(),
        rename_groups_command(),
        rename_preview_command(),
        rename_save_pattern_command(),
        rename_patterns_command(),
        rename_file_command(),
        rename_apply_command(),
        undo_command(),
        redo_command(),
        time_machine_command(),
        references_command(),
        assign_preview_command(),
        assign_apply_command(),
        clone_command(),
        clone_report_command(),
        devices_command(),
        recover_scan_command(),
        recover_candidates_command(),
        recover_restore_command(),
        recover_journal_command(),
        recover_activity_command(),
        recover_verify_command(),
        workflow_show_command(),
        workflow_types_command(),
        workflow_apply_command(),
        workflow_add_stage_command(),
        workflow_update_stage_command(),
        workflow_move_stage_command(),
        workflow_duplicate_stage_command(),
        workflow_delete_stage_command(),
        workflow_connect_command(),
        workflow_disconnect_command(),
        workflow_validate_command(),
        workflow_save_template_command(),
        workflow_templates_command(),
        workflow_explorer_command(),
        workflow_dashboard_command(),
    };
    // Handing out a reference is sound because the static outlives the call, and const keeps
    // callers from changing the shared table.
    return commands;
}

} // namespace tsvo::cli
