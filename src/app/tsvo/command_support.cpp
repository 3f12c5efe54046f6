#include "command.hpp"

namespace tsvo::cli {

std::filesystem::path folder_argument(const QCommandLineParser& parser)
{
    return std::filesystem::path(parser.positionalArguments().front().toStdString());
}

OpenedProject open_project(const QCommandLineParser& parser)
{
    db::ProjectDatabaseFoundation foundation;
    Project project = foundation.open(folder_argument(parser));
    return {std::move(foundation), std::move(project)};
}

std::int64_t int_option(const QCommandLineParser& parser, const QString& name, std::int64_t fallback)
{
    if (!parser.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const qlonglong value = parser.value(name).toLongLong(&ok);
    if (!ok) {
        throw UsageError(("--" + name + " expects a whole number, not '" + parser.value(name) + "'").toStdString());
    }
    return value;
}

} // namespace tsvo::cli
