/*
 * Pulls references out of a project file's text as ParsedReference values that have not been
 * looked up on disk. Each parser reads the file, collects candidate strings and labels them with a
 * usage. The XML parser walks the document as a stream and turns to a plain token scan when the
 * reader ends in an error; the EDL parser adds reel names to its path tokens; the other two rely
 * on the token scan alone. No state outlives a call.
 */
#include "services/project_files/text_parsers.hpp"

#include <algorithm>

#include <QHash>
#include <QXmlStreamReader>

#include "core/text.hpp"
#include "services/project_files/path_tokens.hpp"
#include "services/project_files/project_text.hpp"
#include "services/project_files/reference_categories.hpp"

namespace tsvo::project_files {

namespace {

// Far above what a real project declares, far below what can exhaust memory.
constexpr int ENTITY_EXPANSION_LIMIT = 4096;
// How much text the XML reader is handed at a time.
constexpr qsizetype XML_SLICE = 1 << 20;

// Gives every token the same usage and no metadata, and keeps the order of the list and any
// duplicates in it.
std::vector<ParsedReference> with_usage(const QStringList& tokens, const QString& usage)
{
    std::vector<ParsedReference> references;
    references.reserve(static_cast<std::size_t>(tokens.size()));
    for (const QString& token : tokens) {
        references.push_back({token, usage, std::nullopt});
    }
    return references;
}

void sort_by_reference(std::vector<ParsedReference>& references)
{
    // The sort is stable, so entries with equal text stay in the order they were found.
    std::stable_sort(references.begin(), references.end(), [](const ParsedReference& a, const ParsedReference& b) {
        return code_point_less(a.reference, b.reference);
    });
}

bool is_digit(QChar c)
{
    // QChar::isDigit accepts any Unicode decimal digit, not only 0 to 9.
    return c.isDigit();
}

// The reel of an EDL event line: optional white space, three or more
// digits, white space, the reel, white space (the line's end counts when
// a newline follows it).
std::optional<QString> event_reel(QStringView line, bool newline_follows)
{
    // With "001  TAPE1 V C" the digits fill positions 0 to 2 and the reel is "TAPE1". "01 TAPE1"
    // fails for having two digits, and "001: TAPE1" fails because no white space follows the
    // digits.
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace()) {
        ++i;
    }
    const qsizetype digits = i;
    while (i < line.size() && is_digit(line[i])) {
        ++i;
    }
    if (i - digits < 3 || i >= line.size() || !line[i].isSpace()) {
        return std::nullopt;
    }
    while (i < line.size() && line[i].isSpace()) {
        ++i;
    }
    const qsizetype reel = i;
    while (i < line.size() && !line[i].isSpace()) {
        ++i;
    }
    // "001 TAPE1" as the last line of a text without a closing newline gives nothing; followed by
    // a newline it gives "TAPE1".
    if (i == reel || (i >= line.size() && !newline_follows)) {
        return std::nullopt;
    }
    return line.mid(reel, i - reel).toString();
}

} // namespace

std::vector<ParsedReference> parse_xml_project(const std::filesystem::path& file)
{
    const QString text = read_project_text(file);
    // Fed a slice at a time: handed the whole text at once, the reader
    // keeps a copy of it in each of two encodings.
    QXmlStreamReader reader;
    // Counts the UTF-16 units already handed over. A text of 2,500,000 units goes in as 1,048,576,
    // again 1,048,576, then 402,848.
    qsizetype fed = 0;
    const auto feed_more = [&] {
        // False tells the read loop that a premature end is the real end of the text.
        if (fed >= text.size()) {
            return false;
        }
        qsizetype slice = std::min(XML_SLICE, text.size() - fed);
        if (text.at(fed + slice - 1).isHighSurrogate() && fed + slice < text.size()) {
            ++slice;   // never part a surrogate pair
        }
        reader.addData(QStringView(text).mid(fed, slice).toString());
        fed += slice;
        return true;
    };
    feed_more();
    reader.setNamespaceProcessing(true);
    reader.setEntityExpansionLimit(ENTITY_EXPANSION_LIMIT);

    std::vector<ParsedReference> references;
    QHash<QString, bool> seen;
    // The seen set spans the whole document, so a reference met again under another element adds
    // nothing.
    const auto add = [&](const QString& value, const QString& usage) {
        for (const QString& reference : values_to_references(value)) {
            if (!seen.contains(reference)) {
                seen.insert(reference, true);
                references.push_back({reference, usage, std::nullopt});
            }
        }
    };
    // The element whose own text is being gathered: from its start tag to
    // its first child or its end.
    QString usage;
    QString own_text;
    bool gathering = false;
    // Clearing the flag makes a second call harmless: in <a>x<b/>y</a> the "x" is added when <b>
    // starts, and "y" is never gathered.
    const auto finish_text = [&] {
        if (gathering) {
            add(own_text.trimmed(), usage);
            gathering = false;
        }
    };
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // The reader reports a premature end whenever a slice runs out in mid-document; it can
            // resume once more data is added, so only this error is retried.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed_more()) {
                continue;
            }
            break;
        }
        if (token == QXmlStreamReader::EndDocument) {
            break;
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // Must run before usage is overwritten, because the pending text belongs to the parent
            // element.
            finish_text();
            usage = strip_namespace(reader.name().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                add(attribute.value().toString(), usage);
            }
            own_text.clear();
            gathering = true;
            break;
        }
        case QXmlStreamReader::Characters:
            if (gathering) {
                // Text can arrive in several pieces, for instance around a comment or a CDATA
                // section, so it is appended and trimmed only when complete.
                own_text += reader.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            finish_text();
            break;
        default:
            break;
        }
    }
    // What was collected before the error is dropped and the whole text is scanned instead.
    // Exceeding the entity limit ends here too.
    if (reader.hasError()) {
        return with_usage(extract_path_tokens(text), QStringLiteral("XML Project Parser"));
    }
    sort_by_reference(references);
    return references;
}

std::vector<ParsedReference> parse_edl(const std::filesystem::path& file)
{
    const QString text = read_project_text(file);
    std::vector<ParsedReference> references = with_usage(extract_path_tokens(text), QStringLiteral("EDL path"));
    QHash<QString, bool> present;
    for (const auto& reference : references) {
        present.insert(reference.reference, true);
    }
    const JsonObject note{{"note", "Reel names may require drive search before relink."}};
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // The last piece of the split has no newline after it. A text that ends in a newline
        // splits into a final empty piece, so its last event line still counts as closed.
        if (const auto reel = event_reel(lines[n], n + 1 < lines.size()); reel && !present.contains(*reel)) {
            present.insert(*reel, true);
            references.push_back({*reel, QStringLiteral("EDL reel"), note});
        }
    }
    sort_by_reference(references);
    return references;
}

std::vector<ParsedReference> parse_binary_strings(const std::filesystem::path& file)
{
    QStringList kept;
    for (const QString& token : extract_path_tokens(read_leading_text(file))) {
        // A token without an extension has length 0 here and is kept.
        if (reference_extension(token).size() <= 12) {
            kept.append(token);
        }
    }
    return with_usage(kept, QStringLiteral("Binary String Project Parser"));
}

std::vector<ParsedReference> parse_path_tokens(const std::filesystem::path& file, const QString& usage)
{
    return with_usage(extract_path_tokens(read_project_text(file)), usage);
}

} // namespace tsvo::project_files
