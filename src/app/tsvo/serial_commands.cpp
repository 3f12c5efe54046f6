/*
 * Builds the commands that hand out operation and report serials, reserve runs of asset numbers,
 * and list the serial scopes. An unknown counter or a missing count is refused before the project
 * is opened, so such a call uses up no number. Reserved numbers are printed padded as text, or in
 * JSON as plain numbers with their prefix, padding and scope key beside them.
 */
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/serial_service.hpp"

namespace tsvo::cli {

namespace {

QString padded(std::int64_t value, std::int64_t padding)
{
    // Pads with leading zeros and never cuts: at padding 6, 42 becomes 000042 and 1234567 stays as
    // it is. The width has to be an int, which the cast provides.
    return QStringLiteral("%1").arg(value, static_cast<int>(padding), 10, QLatin1Char('0'));
}

} // namespace

Command serial_next_command()
{
    return Command{
        "serial next",
        "Hand out the next operation or report serial of a project.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("counter", "operation (default) or report.", "COUNTER", "operation"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const QString counter = parser.value("counter");
            // The counter must be one of two exact words, because the choice below treats whatever
            // is not operation as report.
            if (counter != "operation" && counter != "report") {
                throw UsageError("--counter must be 'operation' or 'report'");
            }
            const Project project = context.project(parser);
            const SerialService& serials = *context.container().serials;
            const QString serial = counter == "operation" ? serials.next_operation_serial(project)
                                                          : serials.next_report_serial(project);
            if (parser.isSet("json")) {
                // Pairs that start with a string make nlohmann build an object with the keys
                // counter and serial, not an array of arrays.
                print_records(context.out, {{"counter", counter.toStdString()}, {"serial", serial.toStdString()}}, true);
            } else {
                context.out << serial.toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

Command serial_reserve_command()
{
    return Command{
        "serial reserve",
        "Reserve a run of asset serial numbers in one scope and print them.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("count", "How many numbers to reserve.", "N"));
            parser.addOption(QCommandLineOption("department", "Department of the scope.", "D"));
            parser.addOption(QCommandLineOption("camera", "Camera of the scope.", "C"));
            parser.addOption(QCommandLineOption("prefix", "Prefix of the scope (default: the project name).", "P"));
            parser.addOption(QCommandLineOption("separator", "Separator (default \"_\").", "S", "_"));
            parser.addOption(QCommandLineOption("padding", "Digits, 1 to 12 (default 6).", "W", "6"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // The count has no default, and this check keeps a missing one from reaching the
            // service as the fallback 0 used below.
            if (!parser.isSet("count")) {
                throw UsageError("--count N is required");
            }
            SerialBatchOptions options;
            options.department = parser.value("department");
            options.camera = parser.value("camera");
            options.prefix = parser.value("prefix");
            options.separator = parser.value("separator");
            options.padding = int_option(parser, "padding", 6);
            const std::int64_t count = int_option(parser, "count", 0);
            const Project project = context.project(parser);
            const SerialService& serials = *context.container().serials;
            const auto numbers = serials.reserve_batch(project, count, options);
            // Limits the printed width to the range in the help text: 0 becomes 1 and 20 becomes
            // 12. The service has already received the padding as given, so this affects the
            // output only.
            const std::int64_t padding = std::clamp<std::int64_t>(options.padding, 1, 12);
            // Works out the prefix from the option, which may be empty, so that the JSON shows the
            // resulting prefix and the scope key below is formed from the same value.
            const QString prefix = SerialService::scope_prefix(project, options.prefix, options.separator);
            if (parser.isSet("json")) {
                nlohmann::ordered_json result = {
                    {"scope_key",
                     SerialService::scope_key(project, options.department, options.camera, prefix).toStdString()},
                    {"prefix", prefix.toStdString()},
                    {"padding", padding},
                    {"serials", numbers},
                };
                print_records(context.out, result, true);
            } else {
                for (const auto number : numbers) {
                    context.out << padded(number, padding).toStdString() << "\n";
                }
            }
            return EXIT_OK;
        },
    };
}

Command serial_profiles_command()
{
    return project_listing_command(
        "serial profiles", "List the serial scopes of a project, most recently used first.",
        "At most this many (default 250).", 250,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.serials->profiles(project, limit));
        });
}

} // namespace tsvo::cli
