/*
 * Turns a project file into a list of the media it depends on. The file's extension picks a parser
 * name, the name picks the function that reads the file, and each reference found is resolved
 * against the project file and the search roots. The parser name is the link between these steps
 * and is also stored in the result.
 */
#include "services/project_files/project_file_analyzer.hpp"

#include <QSet>
#include <QUuid>

#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/project_files/archive_parser.hpp"
#include "services/project_files/reference_categories.hpp"
#include "services/project_files/references.hpp"
#include "services/project_files/text_parsers.hpp"
#include "utilities/time.hpp"

namespace tsvo::project_files {

namespace {

struct Parser {
    QString name;
    QSet<QString> extensions;
};

// Tried in this order; the first that takes the extension reads the file.
const std::vector<Parser>& parsers()
{
    // Extensions are written in lower case with their dot, because parser_for folds case before
    // the lookup: "Cut.PRPROJ" is looked up as ".prproj". A new name here also needs a branch in
    // references_of, or its files are scanned for plain path tokens.
    static const std::vector<Parser> table = {
        {"XML Project Parser", {".xml", ".sesx", ".fcpxml", ".prproj"}},
        {"EDL Parser", {".edl"}},
        {"Archive Project Parser", {".ai", ".aep", ".dra", ".drp", ".drt", ".psd"}},
        {"Binary String Project Parser", {".ma", ".mb", ".aaf", ".afe", ".c4d", ".max", ".ptx", ".blend"}},
        {"Script Project Parser", {".nk", ".comp"}},
    };
    return table;
}

std::vector<ParsedReference> references_of(const std::filesystem::path& file, const QString& parser)
{
    if (parser == QStringLiteral("XML Project Parser")) {
        return parse_xml_project(file);
    }
    if (parser == QStringLiteral("EDL Parser")) {
        return parse_edl(file);
    }
    if (parser == QStringLiteral("Archive Project Parser")) {
        return parse_archive_project(file);
    }
    if (parser == QStringLiteral("Binary String Project Parser")) {
        return parse_binary_strings(file);
    }
    // Both the script parser and the generic one end here; the name is passed on to tell them
    // apart.
    return parse_path_tokens(file, parser);
}

} // namespace

QString parser_for(const std::filesystem::path& file)
{
    const QString extension = casefold(reference_extension(text_from_native_bytes(file.filename().native())));
    for (const Parser& parser : parsers()) {
        if (parser.extensions.contains(extension)) {
            return parser.name;
        }
    }
    return QStringLiteral("Generic Project Parser");
}

SmartProjectAnalysis analyze_project_file(const std::filesystem::path& file,
                                          const std::vector<std::filesystem::path>& search_roots)
{
    SmartProjectAnalysis analysis;
    analysis.analysis_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    analysis.project_file = file;
    analysis.parser = parser_for(file);
    QSet<QString> seen;
    for (const ParsedReference& parsed : references_of(file, analysis.parser)) {
        ProjectDependency dependency = resolve_reference(file, parsed, analysis.parser, search_roots);
        // Duplicates are judged by the resolved reference, so resolving comes first and the
        // earliest occurrence is kept. The key is inserted before the move, which may leave the
        // dependency's string empty.
        if (!seen.contains(dependency.reference)) {
            seen.insert(dependency.reference);
            analysis.dependencies.push_back(std::move(dependency));
        }
    }
    analysis.created_at = utc_now();
    return analysis;
}

} // namespace tsvo::project_files
