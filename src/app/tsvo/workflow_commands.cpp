/*
 * Builds the "workflow" commands, which show, change, check and save a project's production plan.
 * A command that works on a stage reads the plan, turns the STAGE text into a node id through
 * stage_id or existing_stage, and passes that id to the engine. Plans held here are snapshots for
 * lookup and printing: changes go through the engine, and a command that must show what was stored
 * loads the plan again. Refusals leave as exceptions, except in validate, which reports an invalid
 * plan through its exit status.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>

#include <QLocale>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/workflow_service.hpp"

namespace tsvo::cli {

namespace {

// Returns a reference into the container, so repeated calls within a command reach the same engine
// and build nothing.
const WorkflowVexoService& engine(Context& context)
{
    return *context.container().workflow;
}

void declare_json(QCommandLineParser& parser)
{
    parser.addOption(json_option());
}

// Declares no default, so a command must test isSet("at") before calling position_option, which
// refuses the empty text of an absent option.
void declare_at(QCommandLineParser& parser, const QString& help)
{
    parser.addOption(QCommandLineOption("at", help, "X,Y"));
}

// "X,Y" as two finite numbers.
std::pair<double, double> position_option(const QCommandLineParser& parser)
{
    const QString text = parser.value("at");
    const QStringList parts = text.split(',');
    bool x_ok = false;
    bool y_ok = false;
    const double x = parts.size() == 2 ? parts[0].trimmed().toDouble(&x_ok) : 0.0;
    const double y = parts.size() == 2 ? parts[1].trimmed().toDouble(&y_ok) : 0.0;
    if (!x_ok || !y_ok || !std::isfinite(x) || !std::isfinite(y)) {
        throw UsageError(("--at expects two numbers X,Y, e.g. 120,40, not '" + text + "'").toStdString());
    }
    return {x, y};
}

QString number_text(double value)
{
    // Gives the fewest digits that read back as the same double, with a dot whatever the locale:
    // 0.1 prints as "0.1" and 120 as "120". A printed position can therefore be given back to --at
    // unchanged.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString plural(qsizetype count, const char* one, const char* many)
{
    // Only a count of exactly 1 takes the singular: "1 stage", but "0 stages" and "2 stages".
    return QString::number(count) + ' ' + QString::fromLatin1(count == 1 ? one : many);
}

// Null means either that there is no plan or that no stage has this id, so callers need no
// separate test for a missing plan.
const WorkflowNode* find_stage(const std::optional<WorkflowProfile>& plan, const QString& node_id)
{
    if (plan) {
        for (const auto& node : plan->nodes) {
            if (node.node_id == node_id) {
                return &node;
            }
        }
    }
    return nullptr;
}

// The node id STAGE stands for in the plan: a stage's own id, or the name
// of exactly one stage. Any other text is returned unchanged, for the
// engine to judge as a node id.
QString stage_id(const std::optional<WorkflowProfile>& plan, const QString& text)
{
    // Ids win over names: when the text is the id of one stage and the name of another, the id is
    // taken. Without a plan there is nothing to match, and the text passes through.
    if (!plan || find_stage(plan, text)) {
        return text;
    }
    const WorkflowNode* named = nullptr;
    for (const auto& node : plan->nodes) {
        if (node.name == text) {
            // The search goes on after the first match just to find a second one. With two stages
            // named "Edit", the text "Edit" is refused rather than settled by their order, since
            // the caller may be about to delete or move the stage.
            if (named) {
                throw FileVexoError("Several workflow stages are named " + text + "; use its node id.");
            }
            named = &node;
        }
    }
    return named ? named->node_id : text;
}

// The stage STAGE names in the plan, which must hold it.
WorkflowNode existing_stage(const std::optional<WorkflowProfile>& plan, const QString& text)
{
    // An unknown name comes back from stage_id unchanged and then fails this lookup by id, so the
    // error below quotes what the user typed.
    const WorkflowNode* node = find_stage(plan, stage_id(plan, text));
    if (!node) {
        throw WorkflowNodeNotFound("Workflow node not found: " + text.toStdString());
    }
    // Returned by value because callers pass the result of load() directly, and that temporary
    // plan is gone once the full expression ends.
    return *node;
}

QString stage_name(const WorkflowProfile& plan, const QString& node_id)
{
    const WorkflowNode* node = find_stage(plan, node_id);
    return node ? node->name : node_id;
}

std::string edge_line(const WorkflowProfile& plan, const WorkflowEdge& edge)
{
    return (stage_name(plan, edge.source_node_id) + QStringLiteral(" \u2192 ") + stage_name(plan, edge.target_node_id)
            + "  (" + edge.edge_type + ")")
        .toStdString();
}

void print_plan(std::ostream& out, const WorkflowProfile& plan, bool as_json)
{
    // JSON prints the plan as the engine gave it and leaves here; the ordering of dependencies
    // below applies to the text form only.
    if (as_json) {
        print_records(out, record_json(plan), true);
        return;
    }
    out << (plan.preset_name + " (" + plan.preset_id + QStringLiteral(")  \u2022  ")
            + plural(static_cast<qsizetype>(plan.nodes.size()), "stage", "stages") + QStringLiteral("  \u2022  ")
            + plural(static_cast<qsizetype>(plan.edges.size()), "dependency", "dependencies"))
               .toStdString()
        << "\n";
    // Stages are printed in the order the plan holds them. Their sort_order is shown as the first
    // tab-separated column, but no sorting by it happens here.
    for (const WorkflowNode& node : plan.nodes) {
        out << node.sort_order << "\t" << node.name.toStdString() << "\t" << node.node_type.toStdString() << "\t"
            << node.status.toStdString() << "\t" << node.branch_name.toStdString() << "\t"
            << (number_text(node.position_x) + ',' + number_text(node.position_y)).toStdString() << "\n";
    }
    // The plan keeps the dependencies of one generation in no particular
    // order: they are listed by their stages' order, those of stages no
    // longer in the plan last.
    std::map<QString, std::int64_t> order;
    for (const WorkflowNode& node : plan.nodes) {
        order.emplace(node.node_id, node.sort_order);
    }
    // An id missing from the map ranks after every real order. With A at 1 and B at 2, A to B
    // ranks (1, 2), B to A ranks (2, 1), and an edge from a missing stage to A ranks (max, 1), so
    // they print in that order. If just the target is missing, the edge comes last among those of
    // its source, not last overall.
    const auto rank = [&](const QString& id) {
        const auto found = order.find(id);
        return found != order.end() ? found->second : std::numeric_limits<std::int64_t>::max();
    };
    // Sorts pointers because the plan is const and its own edge order must stay as it is. They
    // remain valid since nothing changes plan.edges during this function.
    std::vector<const WorkflowEdge*> edges;
    for (const WorkflowEdge& edge : plan.edges) {
        edges.push_back(&edge);
    }
    // A stable sort keeps the plan's order for edges of equal rank, such as two whose source and
    // target stages are both missing.
    std::stable_sort(edges.begin(), edges.end(), [&](const WorkflowEdge* left, const WorkflowEdge* right) {
        return std::pair{rank(left->source_node_id), rank(left->target_node_id)}
               < std::pair{rank(right->source_node_id), rank(right->target_node_id)};
    });
    for (const WorkflowEdge* edge : edges) {
        out << edge_line(plan, *edge) << "\n";
    }
}

// A node id, or with --json the stage itself.
void print_stage_id(std::ostream& out, const WorkflowNode& node, bool as_json)
{
    if (as_json) {
        print_records(out, record_json(node), true);
    } else {
        out << node.node_id.toStdString() << "\n";
    }
}

// A list option's values: all of them, none when the only one is empty.
QStringList list_values(const QCommandLineParser& parser, const QString& name)
{
    // Tells "clear the list" from "these items": --files "" gives an empty list, while --files a
    // --files "" keeps both values, the empty one included. An absent option gives an empty list
    // too, so callers that must leave a field alone test isSet first.
    const QStringList values = parser.values(name);
    return values == QStringList{QString()} ? QStringList() : values;
}

} // namespace

Command workflow_show_command()
{
    return Command{
        "workflow show",
        "Print the project's production plan: its stages in order, then their dependencies.",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // bootstrap returns a plan, whereas load returns an optional, so there is no "no plan"
            // case to handle here.
            print_plan(context.out, engine(context).bootstrap(project), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command workflow_types_command()
{
    return Command{
        "workflow types",
        "List the stage types a plan is built from.",
        {},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            // Stage types come from the engine alone: the command declares no positional arguments
            // and opens no project.
            const QStringList types = engine(context).node_types();
            if (parser.isSet("json")) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const QString& type : types) {
                    list.push_back(type.toStdString());
                }
                print_records(context.out, list, true);
            } else {
                for (const QString& type : types) {
                    context.out << type.toStdString() << "\n";
                }
            }
            return EXIT_OK;
        },
    };
}

Command workflow_apply_command()
{
    return Command{
        "workflow apply",
        "Replace the project's production plan with the one a preset generates.",
        {"FOLDER", "PRESET"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption(
                "replace", "Replace the plan the project has, its custom stages included."));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Context& context) {
            // Positional arguments follow the order of the list above: FOLDER is index 0 and
            // PRESET index 1. The other commands count the same way.
            const QString preset = preset_argument(parser.positionalArguments().at(1));
            const Project project = context.project(parser);
            // With --replace the existing plan is not even loaded. Without it, a project that has
            // a plan is refused before apply_preset runs, so the plan stays untouched.
            if (!parser.isSet("replace") && engine(context).load(project)) {
                throw FileVexoError("This project already has a workflow plan; add --replace to replace it (custom "
                                    "stages are removed).");
            }
            // Prints the plan that apply_preset returns, so the output shows the new stages
            // without another load.
            print_plan(context.out, engine(context).apply_preset(project, preset), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command workflow_add_stage_command()
{
    return Command{
        "workflow add-stage",
        "Add a stage of TYPE (a listed type or any custom one) to the plan; prints its node id.",
        {"FOLDER", "TYPE"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("name", "Stage name (default: the type).", "NAME"));
            declare_at(parser, "Position on the canvas (default: after the last stage).");
            parser.addOption(QCommandLineOption("branch", "Branch name (default: Main).", "NAME", "Main"));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Context& context) {
            // Stays empty when --at is absent, which leaves the placement to the engine. A
            // malformed --at throws before the project is opened.
            std::optional<std::pair<double, double>> position;
            if (parser.isSet("at")) {
                position = position_option(parser);
            }
            // An absent --name is passed as nullopt and --name "" as an empty string, so the
            // engine can tell them apart. The branch needs no such care: its declared default
            // supplies "Main" when the option is absent.
            std::optional<QString> name;
            if (parser.isSet("name")) {
                name = parser.value("name");
            }
            const Project project = context.project(parser);
            const WorkflowNode node = engine(context).add_node(project, parser.positionalArguments().at(1), name,
                                                               position, parser.value("branch"));
            print_stage_id(context.out, node, parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command workflow_update_stage_command()
{
    return Command{
        "workflow update-stage",
        "Change the fields given of one stage; a list option replaces the whole list (one empty value empties it).",
        {"FOLDER", "STAGE"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("name", "New name.", "TEXT"));
            parser.addOption(QCommandLineOption("status", "Status, e.g. Waiting, In Progress, Complete.", "TEXT"));
            parser.addOption(QCommandLineOption("notes", "Notes.", "TEXT"));
            parser.addOption(QCommandLineOption("branch", "Branch name (empty: Main).", "TEXT"));
            parser.addOption(QCommandLineOption("minutes", "Estimated minutes.", "N"));
            parser.addOption(QCommandLineOption("folder-link", "Project folder of the stage (empty: none).", "PATH"));
            parser.addOption(QCommandLineOption("checklist", "A checklist item (repeatable).", "ITEM"));
            parser.addOption(QCommandLineOption("reports", "A report (repeatable).", "ITEM"));
            parser.addOption(QCommandLineOption("files", "An assigned file (repeatable).", "ITEM"));
            parser.addOption(QCommandLineOption("users", "An assigned user (repeatable).", "ITEM"));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const QString text = parser.positionalArguments().at(1);
            // The whole stage is loaded, the given fields are overwritten in this copy, and the
            // copy is handed back to the engine. A field without an option therefore goes back
            // with its loaded value: --status Complete alone changes nothing but the status.
            WorkflowNode node = existing_stage(engine(context).load(project), text);
            // Pairs an option name with the member it sets. A further text field needs a row here
            // and an option declared above under exactly the same name.
            const struct {
                const char* option;
                QString WorkflowNode::*field;
            } texts[] = {
                {"name", &WorkflowNode::name},
                {"status", &WorkflowNode::status},
                {"notes", &WorkflowNode::notes},
                {"branch", &WorkflowNode::branch_name},
            };
            for (const auto& entry : texts) {
                // Tests whether the option was given, not whether it has text, so --notes ""
                // clears the notes while leaving the option out keeps them.
                if (parser.isSet(entry.option)) {
                    node.*entry.field = parser.value(entry.option);
                }
            }
            const struct {
                const char* option;
                QStringList WorkflowNode::*field;
            } lists[] = {
                {"checklist", &WorkflowNode::checklist},
                {"reports", &WorkflowNode::reports},
                {"files", &WorkflowNode::assigned_files},
                {"users", &WorkflowNode::assigned_users},
            };
            for (const auto& entry : lists) {
                if (parser.isSet(entry.option)) {
                    // Replaces the list rather than adding to it: --files a --files b leaves
                    // exactly a and b, whatever was assigned before.
                    node.*entry.field = list_values(parser, entry.option);
                }
            }
            // The current value is the fallback, so leaving out --minutes keeps the estimate.
            node.estimated_minutes = int_option(parser, "minutes", node.estimated_minutes);
            // There are three cases: an absent option keeps the link, an empty one removes it by
            // storing nullopt, and other text becomes the new link.
            if (parser.isSet("folder-link")) {
                const QString link = parser.value("folder-link");
                node.folder_link = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
            }
            engine(context).update_node(project, node);
            // Reads the stage again to print what was stored. The lookup uses the node id, not the
            // text from the command line, because --name may just have changed the name that text
            // matched.
            print_records(context.out, record_json(existing_stage(engine(context).load(project), node.node_id)),
                          parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command workflow_move_stage_command()
{
    return Command{
        "workflow move-stage",
        "Move one stage on the canvas.",
        {"FOLDER", "STAGE"},
        [](QCommandLineParser& parser) { declare_at(parser, "New position (required)."); },
        [](const QCommandLineParser& parser, Context& context) {
            // The option has no default, so its absence is reported by name here; position_option
            // would otherwise complain about an empty value.
            if (!parser.isSet("at")) {
                throw UsageError("--at X,Y is required");
            }
            // The position is parsed before the project is opened, so a bad number ends the
            // command before anything is loaded.
            const auto [x, y] = position_option(parser);
            const Project project = context.project(parser);
            // The lookup turns a name into an id and makes sure the stage is in the plan before
            // the move is requested. Success prints nothing.
            const WorkflowNode node = existing_stage(engine(context).load(project), parser.positionalArguments().at(1));
            engine(context).move_node(project, node.node_id, x, y);
            return EXIT_OK;
        },
    };
}

Command workflow_duplicate_stage_command()
{
    return Command{
        "workflow duplicate-stage",
        "Copy one stage (as \"NAME Copy\", without its dependencies); prints the copy's node id.",
        {"FOLDER", "STAGE"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // Uses stage_id without existing_stage: a text that matches no stage goes to the
            // engine unchanged, which decides what to do with it. An ambiguous name is still
            // refused here.
            const QString id = stage_id(engine(context).bootstrap(project), parser.positionalArguments().at(1));
            print_stage_id(context.out, engine(context).duplicate_node(project, id), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command workflow_delete_stage_command()
{
    return Command{
        "workflow delete-stage",
        "Remove one stage and its dependencies from the plan.",
        {"FOLDER", "STAGE"},
        {},
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // Uses load rather than bootstrap, so in a project without a plan this ends as "not
            // found" and deletes nothing. A name shared by several stages is refused too; the id
            // must then be given.
            const WorkflowNode node = existing_stage(engine(context).load(project), parser.positionalArguments().at(1));
            engine(context).delete_node(project, node.node_id);
            return EXIT_OK;
        },
    };
}

Command workflow_connect_command()
{
    return Command{
        "workflow connect",
        "Make TARGET depend on SOURCE; a pair already connected keeps its dependency and type.",
        {"FOLDER", "SOURCE", "TARGET"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("type", "Dependency type, e.g. Sequence, Parallel, Merge (default: "
                                                        "Sequence).",
                                                "TYPE", "Sequence"));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // Both ends are resolved against this one snapshot. It is held as an optional because
            // stage_id takes one.
            const std::optional<WorkflowProfile> before = engine(context).bootstrap(project);
            const QString source = stage_id(before, parser.positionalArguments().at(1));
            const QString target = stage_id(before, parser.positionalArguments().at(2));
            engine(context).connect(project, source, target, parser.value("type"));
            const std::optional<WorkflowProfile> plan = engine(context).load(project);
            // Looks the pair up in a fresh load because the stored edge can differ from the
            // request: for a pair already connected, the line printed shows the type it kept, not
            // the one given with --type. The conditional yields a vector that lives as long as the
            // loop, and an empty one if the plan is gone, so control then reaches the throw below.
            for (const WorkflowEdge& edge : plan ? plan->edges : std::vector<WorkflowEdge>{}) {
                if (edge.source_node_id == source && edge.target_node_id == target) {
                    if (parser.isSet("json")) {
                        print_records(context.out, record_json(edge), true);
                    } else {
                        context.out << edge_line(*plan, edge) << "\t" << edge.edge_id.toStdString() << "\n";
                    }
                    return EXIT_OK;
                }
            }
            throw FileVexoError("The dependency was not kept: the plan changed meanwhile.");
        },
    };
}

Command workflow_disconnect_command()
{
    return Command{
        "workflow disconnect",
        "Remove the dependency of TARGET on SOURCE (either may be the id of a stage no longer in the plan).",
        {"FOLDER", "SOURCE", "TARGET"},
        {},
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // The stages need not exist, only the edge. The id of a removed stage matches nothing
            // in stage_id, comes back unchanged and can still match an end of a stored edge.
            const std::optional<WorkflowProfile> plan = engine(context).load(project);
            const QString source_text = parser.positionalArguments().at(1);
            const QString target_text = parser.positionalArguments().at(2);
            const QString source = stage_id(plan, source_text);
            const QString target = stage_id(plan, target_text);
            bool connected = false;
            for (const WorkflowEdge& edge : plan ? plan->edges : std::vector<WorkflowEdge>{}) {
                // Direction counts: an edge from B to A does not satisfy a request for SOURCE A
                // and TARGET B.
                connected = connected || (edge.source_node_id == source && edge.target_node_id == target);
            }
            // Checked before calling the engine so that a mistyped stage is reported instead of
            // passing as a removal. The message uses the typed texts, not the resolved ids.
            if (!connected) {
                throw FileVexoError("No dependency connects " + source_text + " to " + target_text + ".");
            }
            engine(context).disconnect(project, source, target);
            return EXIT_OK;
        },
    };
}

Command workflow_validate_command()
{
    return Command{
        "workflow validate",
        "Check the plan against the production rules; exit status 1 when it has an error (warnings pass).",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const WorkflowValidation validation = engine(context).validate(project);
            if (parser.isSet("json")) {
                print_records(context.out, record_json(validation), true);
            } else if (validation.issues.empty()) {
                context.out << "Workflow is complete and logically connected.\n";
            } else {
                for (const WorkflowValidationIssue& issue : validation.issues) {
                    context.out << (issue.severity.toUpper() + QStringLiteral("  \u2022  ") + issue.code
                                    + QStringLiteral("  \u2022  ") + issue.message)
                                       .toStdString()
                                << "\n";
                }
            }
            // The verdict goes to the error stream, so with --json the output stream holds just
            // the JSON record.
            if (!validation.valid) {
                context.err << "The workflow plan is not valid.\n";
                return EXIT_REFUSED;
            }
            return EXIT_OK;
        },
    };
}

Command workflow_save_template_command()
{
    return Command{
        "workflow save-template",
        "Save the plan as a template named NAME; prints the template id.",
        {"FOLDER", "NAME"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const QString id = engine(context).save_template(project, parser.positionalArguments().at(1));
            if (parser.isSet("json")) {
                // The key is the same "template_id" that the templates command uses in its JSON,
                // so a reader can match the two outputs.
                print_records(context.out, nlohmann::ordered_json{{"template_id", id.toStdString()}}, true);
            } else {
                context.out << id.toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

Command workflow_templates_command()
{
    return Command{
        "workflow templates",
        "List the plan templates saved in the project: name, preset and template id.",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const std::vector<WorkflowTemplateEntry> entries = engine(context).templates(project);
            if (parser.isSet("json")) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const WorkflowTemplateEntry& entry : entries) {
                    // Every inner pair starts with a string, so the JSON library reads these
                    // braces as an object with three keys rather than as nested arrays.
                    list.push_back({{"template_id", entry.template_id.toStdString()},
                                    {"name", entry.name.toStdString()},
                                    {"preset_id", entry.preset_id.toStdString()}});
                }
                print_records(context.out, list, true);
                return EXIT_OK;
            }
            // The text form marks an empty list with "(none)"; the JSON form has already returned
            // by now, with an empty array.
            if (entries.empty()) {
                context.out << "(none)\n";
            }
            for (const WorkflowTemplateEntry& entry : entries) {
                context.out << entry.name.toStdString() << "\t" << entry.preset_id.toStdString() << "\t"
                            << entry.template_id.toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

Command workflow_explorer_command()
{
    return Command{
        "workflow explorer",
        "What the library explorer shows for one stage: its folders, files, reports and notes.",
        {"FOLDER", "STAGE"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // As in duplicate-stage, a text that names no stage is left for the engine to judge.
            const QString id = stage_id(engine(context).bootstrap(project), parser.positionalArguments().at(1));
            const WorkflowExplorerSelection selection = engine(context).explorer_selection(project, id);
            if (parser.isSet("json")) {
                print_records(context.out, record_json(selection), true);
                return EXIT_OK;
            }
            // The text form replaces the nested stage record with its name and id. ordered_json
            // keeps insertion order, so these two lead, and update() then adds the remaining
            // fields behind them. Should a remaining field share one of the two keys, update()
            // would overwrite the value set here.
            nlohmann::ordered_json view = record_json(selection);
            view.erase("node");
            nlohmann::ordered_json text = {{"stage", selection.node.name.toStdString()},
                                           {"node_id", selection.node.node_id.toStdString()}};
            text.update(view);
            print_records(context.out, text, false);
            return EXIT_OK;
        },
    };
}

Command workflow_dashboard_command()
{
    return Command{
        "workflow dashboard",
        "Production progress: workflow and QC percent, department status, folder health, delivery and archive.",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // One record serves both forms; the flag passed to print_records selects between them,
            // so a new dashboard field needs no separate text code here.
            print_records(context.out, record_json(engine(context).dashboard(project)), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
