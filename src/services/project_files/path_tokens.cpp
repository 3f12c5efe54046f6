#include "services/project_files/path_tokens.hpp"

#include <algorithm>

#include <QByteArray>
#include <QSet>

#include "core/text.hpp"

namespace tsvo::project_files {

namespace {

bool allowed_in_component(QChar c)
{
    return !c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('<') &&
           c != QLatin1Char('>') && c != QLatin1Char('|') && c != QChar(0);
}

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// The run of component characters around each position, found once per run.
class Runs {
public:
    explicit Runs(const QString& text) : text_(text) {}

    // Where the run holding `i` ends (i itself when text[i] is not allowed).
    qsizetype end(qsizetype i)
    {
        if (i >= end_) {
            end_ = i;
            last_slash_ = -1;
            while (end_ < text_.size() && allowed_in_component(text_[end_])) {
                if (text_[end_] == QLatin1Char('/')) {
                    last_slash_ = end_;
                }
                ++end_;
            }
            // Only a slash with something after it counts.
            if (last_slash_ == end_ - 1) {
                last_slash_ = -1;
                for (qsizetype k = end_ - 2; k >= i; --k) {
                    if (text_[k] == QLatin1Char('/')) {
                        last_slash_ = k;
                        break;
                    }
                }
            }
        }
        return end_;
    }
    // The last "/" of the current run that has a character after it, or -1.
    qsizetype last_inner_slash() const { return last_slash_; }

private:
    const QString& text_;
    qsizetype end_ = 0;
    qsizetype last_slash_ = -1;
};

} // namespace

QStringList extract_path_tokens(const QString& text)
{
    // Each match is normalised as it is found and kept once: a long
    // project repeats its paths many times over.
    QStringList tokens;
    QSet<QString> seen;
    const auto keep = [&](QStringView match) {
        const QString token = normalize_reference(match.toString());
        if (!token.isEmpty() && !token.endsWith(QLatin1Char('/')) && !token.endsWith(QLatin1Char('\\'))
            && !seen.contains(token)) {
            seen.insert(token);
            tokens.append(token);
        }
    };
    Runs runs(text);
    const QString url = QStringLiteral("file:///");
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const QChar c = text[i];
        // A POSIX path: "/", then at least one character, a "/" and one more.
        qsizetype slash = -1;
        if (c == QLatin1Char('/')) {
            slash = i;
        } else if (c == QLatin1Char('f') && QStringView(text).mid(i, url.size()) == url) {
            slash = i + url.size() - 1;
        }
        if (slash >= 0 && slash + 1 < size && allowed_in_component(text[slash + 1])) {
            const qsizetype end = runs.end(slash + 1);
            if (runs.last_inner_slash() > slash + 1) {
                keep(QStringView(text).mid(i, end - i));
                i = end;
                continue;
            }
        }
        // A drive path: a letter, ":\" and at least one character.
        if (is_ascii_letter(c) && i + 3 < size && text[i + 1] == QLatin1Char(':') &&
            text[i + 2] == QLatin1Char('\\') && allowed_in_component(text[i + 3])) {
            const qsizetype end = runs.end(i + 3);
            keep(QStringView(text).mid(i, end - i));
            i = end;
            continue;
        }
        ++i;
    }

    seen.clear();
    std::sort(tokens.begin(), tokens.end(), code_point_less);
    return tokens;
}

namespace {

QString trimmed_of(QString text, QChar mark)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Read through at(): indexing would copy the text it shares.
    while (start < end && text.at(start) == mark) {
        ++start;
    }
    while (end > start && text.at(end - 1) == mark) {
        --end;
    }
    return text.mid(start, end - start);
}

// %XX escapes decoded as UTF-8 (a malformed escape stays as written;
// undecodable bytes become U+FFFD).
QString percent_decoded(const QString& text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
            decoded.append(static_cast<char>(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2])));
            i += 2;
        } else {
            decoded.append(bytes[i]);
        }
    }
    return QString::fromUtf8(decoded);
}

// The path part of a URL: after the scheme, past "//authority", up to "?" or "#".
QString url_path(const QString& url)
{
    QString rest = url.mid(url.indexOf(QLatin1Char(':')) + 1);
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0) {
        rest.truncate(fragment);
    }
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        rest.truncate(query);
    }
    if (rest.startsWith(QStringLiteral("//"))) {
        const qsizetype path = rest.indexOf(QLatin1Char('/'), 2);
        rest = path < 0 ? QString() : rest.mid(path);
    }
    return rest;
}

} // namespace

QString normalize_reference(const QString& reference)
{
    QString text = trimmed_of(trimmed_of(reference.trimmed(), QLatin1Char('"')), QLatin1Char('\''));
    text = percent_decoded(text);
    if (text.startsWith(QStringLiteral("file:"))) {
        const QString path = url_path(text);
        if (!path.isEmpty()) {
            text = path;
        }
    }
    text.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    return text;
}

} // namespace tsvo::project_files
