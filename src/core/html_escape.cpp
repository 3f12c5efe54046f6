/*
 * Escapes in a single pass over the input, so the & of an entity just written is not escaped
 * again.
 */
#include "core/html_escape.hpp"

namespace tsvo {

QString html_escape(const QString& text)
{
    QString out;
    // Room for an eighth more is only an estimate; the string still grows when many characters
    // expand.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#x27;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace tsvo
