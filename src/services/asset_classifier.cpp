/*
 * Turns a path into a category by adding up points per category and taking the highest sum. The
 * extension and the folder hints are looked up in the shared tables, while a short list of regular
 * expressions judges the words of the file stem. Each match also leaves a line of evidence with
 * its category, and the winner's lines go into the result. The rules and converted hints are built
 * on first use and only read afterwards.
 */
#include "services/asset_classifier.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <QRegularExpression>

#include "services/asset_categories.hpp"

namespace tsvo {

namespace {

constexpr double EXTENSION_POINTS = 64.0;
constexpr double HINT_POINTS = 28.0;
// Bounds for a scored result: a lone path hint of 28 points is reported as 45, while 64 + 28 + 42
// = 134 is cut to 99.
constexpr double MIN_CONFIDENCE = 45.0;
constexpr double MAX_CONFIDENCE = 99.0;
constexpr qsizetype SEARCH_COMPONENTS = 5;

const QString FALLBACK_CATEGORY = QStringLiteral("Reference");
// Lies below MIN_CONFIDENCE, so a fallback can be told from a scored result by its confidence.
constexpr double FALLBACK_CONFIDENCE = 35.0;
const QString FALLBACK_EVIDENCE = QStringLiteral("unrecognized extension; safe reference fallback");

// A word in the lowercased file stem that points to one category.
struct NameRule {
    std::size_t category;   // index into the category tables
    double points;
    QString evidence;
    QRegularExpression pattern;
};

QRegularExpression word_pattern(const QString& alternatives)
{
    // The middle group keeps the "|" alternatives between the two boundary groups, so "lt" matches
    // in "clip_lt" but not in "alt". The text goes in unescaped, which lets a rule use syntax such
    // as "fx[369]".
    QRegularExpression pattern(QStringLiteral("(^|[_-])(%1)([_-]|$)").arg(alternatives),
                               QRegularExpression::UseUnicodePropertiesOption);
    // Compiled now, so threads sharing the rule only ever read it.
    pattern.optimize();
    return pattern;
}

std::size_t category_index(std::string_view category)
{
    // The name must be spelled as in the table: an unknown one yields CATEGORY_COUNT, which is one
    // past the last valid score index.
    const auto at = std::find_if(CATEGORY_EXTENSIONS.begin(), CATEGORY_EXTENSIONS.end(),
                                 [&](const CategoryTerms& terms) { return terms.category == category; });
    return static_cast<std::size_t>(at - CATEGORY_EXTENSIONS.begin());
}

const std::vector<NameRule>& name_rules()
{
    // Each rule that matches adds its points, once however often its words occur, so "proxy_final"
    // scores 42 for Proxy and 32 for Delivery.
    static const std::vector<NameRule> rules = {
        {category_index("Proxy"), 42.0, QStringLiteral("proxy filename"), word_pattern(QStringLiteral("proxy|offline|lt"))},
        {category_index("VFX"), 24.0, QStringLiteral("VFX filename"), word_pattern(QStringLiteral("vfx|comp|plate|shot"))},
        {category_index("Delivery"), 32.0, QStringLiteral("delivery filename"),
         word_pattern(QStringLiteral("master|final|delivery"))},
        {category_index("Camera"), 22.0, QStringLiteral("camera filename"),
         word_pattern(QStringLiteral("arri|alexa|red|venice|fx[369]|c\\d{3}"))},
    };
    return rules;
}

// The folder hints as text, converted once.
const std::array<QStringList, CATEGORY_COUNT>& hint_texts()
{
    static const std::array<QStringList, CATEGORY_COUNT> texts = [] {
        std::array<QStringList, CATEGORY_COUNT> lists;
        for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) {
            for (const std::string_view hint : FOLDER_HINTS[i].terms) {
                lists[i].push_back(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
            }
        }
        return lists;
    }();
    return texts;
}

bool is_hint_boundary(QChar c)
{
    return c == u'/' || c == u'_' || c == u'.' || c == u' ' || c == u'-';
}

// True when the hint occurs in the text with a boundary character or the
// text's start before it and a boundary character or the text's end after it.
bool contains_bounded(const QString& text, const QString& hint)
{
    // The search resumes one character after a rejected hit, because a later one may still be
    // bounded: in "remix/mix" the first "mix" follows a letter and fails, the second passes.
    for (qsizetype at = text.indexOf(hint); at >= 0; at = text.indexOf(hint, at + 1)) {
        const qsizetype end = at + hint.size();
        const bool open = at == 0 || is_hint_boundary(text[at - 1]);
        const bool close = end == text.size() || is_hint_boundary(text[end]);
        if (open && close) {
            return true;
        }
    }
    return false;
}

bool contains_term(std::span<const std::string_view> terms, std::string_view value)
{
    return std::find(terms.begin(), terms.end(), value) != terms.end();
}

// The last five components of the path, the file name included, lowercased
// and joined with "/".
QString search_text(const std::filesystem::path& path)
{
    QStringList components;
    // relative_path() drops the root, so "/" does not use up one of the five places; a trailing
    // slash gives an empty component, which is skipped.
    for (const auto& component : path.relative_path()) {
        if (!component.empty()) {
            components.push_back(QString::fromStdString(component.string()));
        }
    }
    // With six components the first is dropped; with five or fewer the max keeps the start at 0.
    const qsizetype first = std::max<qsizetype>(0, components.size() - SEARCH_COMPONENTS);
    return components.mid(first).join(u'/').toLower();
}

struct Score {
    double points = 0.0;
    QStringList evidence;
};

} // namespace

QString file_extension(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(u'.');
    if (dot < 0) {
        return {};
    }
    // For ".hidden" the range before the dot is empty and all_of is true, so the name counts as
    // having no extension.
    const bool only_leading_dots =
        std::all_of(file_name.cbegin(), file_name.cbegin() + dot, [](QChar c) { return c == u'.'; });
    return only_leading_dots ? QString() : file_name.mid(dot).toLower();
}

QString file_stem(const QString& file_name)
{
    return file_name.left(file_name.size() - file_extension(file_name).size());
}

Classification classify_asset_path(const std::filesystem::path& path)
{
    const QString name = QString::fromStdString(path.filename().string());
    const QString extension = file_extension(name);
    const std::string extension_utf8 = extension.toStdString();
    const QString text = search_text(path);

    std::array<Score, CATEGORY_COUNT> scores;
    for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) {
        if (!extension.isEmpty() && contains_term(CATEGORY_EXTENSIONS[i].terms, extension_utf8)) {
            scores[i].points += EXTENSION_POINTS;
            scores[i].evidence.push_back(QStringLiteral("extension ") + extension);
        }
        // The text includes the file name, so an extension can also match as a hint: "plan.edl"
        // gets 64 for its extension and 28 for "edl", 92 for Documents.
        for (const QString& hint : hint_texts()[i]) {
            if (contains_bounded(text, hint)) {
                scores[i].points += HINT_POINTS;
                scores[i].evidence.push_back(QStringLiteral("path hint ") + hint);
                // One hint per category is enough; "camera/original" gives Camera 28 points, not
                // 56.
                break;
            }
        }
    }

    const QString stem = file_stem(name).toLower();
    for (const auto& rule : name_rules()) {
        if (rule.pattern.match(stem).hasMatch()) {
            scores[rule.category].points += rule.points;
            scores[rule.category].evidence.push_back(rule.evidence);
        }
    }

    // The first category with the most points wins.
    std::size_t winner = 0;
    // The strict comparison keeps the earlier row on a tie. "clip.mov" gives Camera, Delivery and
    // Proxy 64 each and stays with Camera, while "final_v2.mov" lifts Delivery to 96.
    for (std::size_t i = 1; i < CATEGORY_COUNT; ++i) {
        if (scores[i].points > scores[winner].points) {
            winner = i;
        }
    }
    // Every match adds a positive amount, so a best score of zero means that nothing matched at
    // all.
    if (scores[winner].points <= 0.0) {
        return Classification{FALLBACK_CATEGORY, FALLBACK_CONFIDENCE, {FALLBACK_EVIDENCE}};
    }
    const std::string_view category = CATEGORY_EXTENSIONS[winner].category;
    return Classification{
        QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size())),
        std::clamp(scores[winner].points, MIN_CONFIDENCE, MAX_CONFIDENCE),
        scores[winner].evidence,
    };
}

} // namespace tsvo
