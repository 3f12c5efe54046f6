/*
 * Prints the outcome of a rename operation and builds the progress callback that rewrites one
 * status line on a terminal.
 */
#include "rename_output.hpp"

#include <ostream>

#include "core/record_json.hpp"
#include "core/text.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

void print_operation(const QCommandLineParser& parser, Context& context, const Project& project, const QString& serial)
{
    if (parser.isSet("json")) {
        const auto operation = context.container().history->find_operation(project, serial);
        // An operation the history does not find is passed on as JSON null.
        print_records(context.out, operation ? record_json(*operation) : nlohmann::ordered_json(), true);
    } else {
        context.out << serial.toStdString() << "\n";
    }
}

std::function<void(const QString&, std::size_t, std::size_t)> FileProgress::callback()
{
    if (!live()) {
        return {};
    }
    // Captures this, so the object must stay in place and outlive the callback.
    return [this](const QString& phase, std::size_t done, std::size_t total) {
        show(phase.toStdString() + ": " + format_thousands(static_cast<std::int64_t>(done)).toStdString() + " of "
             + format_thousands(static_cast<std::int64_t>(total)).toStdString() + " files");
    };
}

} // namespace tsvo::cli
