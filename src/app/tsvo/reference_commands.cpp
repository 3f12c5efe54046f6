/*
 * Builds the command that reports what media a project file depends on. Its run step refuses a
 * path that is not a regular file, gathers the search folders, and hands both to the analyzer in a
 * single call. The finished analysis is then printed either as one JSON record or as a summary
 * line followed by tab-separated rows, so nothing reaches the output before the analysis has
 * succeeded.
 */
#include <sys/stat.h>

#include <ostream>

#include "command.hpp"
#include "core/native_bytes.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/project_files/project_file_analyzer.hpp"

namespace tsvo::cli {

namespace {

// Judged before anything is opened: only a regular file is analysed (a
// FIFO or a device would hold the read).
bool names_regular_file(const std::filesystem::path& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes, while a missing or
    // unreachable path makes it fail and counts as not regular.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

Command references_command()
{
    return Command{
        "references",
        "List the media an editing, compositing, 3D, audio or design project file refers to, found or missing.",
        {"FILE"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption(
                "root", "A folder whose files are looked for by name (repeat for more).", "DIR"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const std::filesystem::path file = path_argument(parser, 0);
            if (!names_regular_file(file)) {
                throw FileVexoError("Not a readable project file: " + file.string());
            }
            std::vector<std::filesystem::path> roots;
            for (const QString& value : parser.values("root")) {
                roots.emplace_back(native_bytes(value));
            }
            const SmartProjectAnalysis analysis = project_files::analyze_project_file(file, roots);
            if (parser.isSet("json")) {
                print_records(context.out, record_json(analysis), true);
                return EXIT_OK;
            }
            context.out << analysis.parser.toStdString() << ": " << analysis.dependencies.size()
                        << " dependencies, " << analysis.online_count() << " online, " << analysis.missing_count()
                        << " missing\n";
            // Rows have four columns, with a fifth for the resolved path when there is one, so a
            // consumer has to accept both lengths.
            for (const ProjectDependency& dependency : analysis.dependencies) {
                context.out << dependency.status.toStdString() << "\t" << dependency.category.toStdString() << "\t"
                            << static_cast<int>(dependency.confidence) << "\t"
                            << dependency.reference.toStdString();
                if (dependency.resolved_path) {
                    context.out << "\t" << dependency.resolved_path->string();
                }
                context.out << "\n";
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
