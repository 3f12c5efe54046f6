/*
 * Reads an XML property list into a tree of values by recursive descent over a stream reader, and
 * offers typed look-ups on the result. read_value and read_children call each other for nested
 * containers and rely on the reader's position: a value begins on its start element and leaves the
 * reader on the matching end element. Problems in the document throw through fail, while the
 * look-ups answer a missing or wrongly typed entry with a fallback.
 */
#include "services/storage_devices/property_list.hpp"

#include <QXmlStreamReader>

#include "core/errors.hpp"

namespace tsvo {

namespace {

[[noreturn]] void fail(const QXmlStreamReader& reader, const QString& problem)
{
    throw FileVexoError(QStringLiteral("Not a property list: %1 (line %2).").arg(problem).arg(reader.lineNumber()));
}

// Reads the value whose start element the reader is on, up to its end element.
PropertyList read_value(QXmlStreamReader& reader);

// The container's type must be set before the call, because it decides whether a key is expected
// ahead of each value. The loop ends at the container's end element and also on an XML error,
// hence the check after it.
void read_children(QXmlStreamReader& reader, PropertyList& container)
{
    while (reader.readNextStartElement()) {
        if (container.is_dictionary()) {
            if (reader.name() != QLatin1String("key")) {
                fail(reader, QStringLiteral("<%1> where a dictionary key belongs").arg(reader.name()));
            }
            // Each round adds one key and then one item, which keeps keys[i] the name of items[i].
            container.keys.push_back(reader.readElementText());
            if (reader.hasError()) {
                // Leaves the reporting to the check after the loop.
                break;
            }
            // False without a reader error means the dictionary ended right after the key.
            if (!reader.readNextStartElement()) {
                fail(reader, reader.hasError() ? reader.errorString()
                                               : QStringLiteral("the key \"%1\" has no value").arg(container.keys.back()));
            }
        }
        container.items.push_back(read_value(reader));
    }
    if (reader.hasError()) {
        fail(reader, reader.errorString());
    }
}

PropertyList read_value(QXmlStreamReader& reader)
{
    using Type = PropertyList::Type;
    // Copied because readElementText moves the reader on, while the branches below still need the
    // name.
    const QString element = reader.name().toString();
    PropertyList value;
    if (element == QLatin1String("array") || element == QLatin1String("dict")) {
        value.type = element == QLatin1String("array") ? Type::Array : Type::Dictionary;
        read_children(reader, value);
        return value;
    }
    // Plain values cannot hold child elements: readElementText raises an error when it meets one.
    const QString text = reader.readElementText();
    if (reader.hasError()) {
        fail(reader, reader.errorString());
    }
    // The type is String by default. The text keeps its outer blanks, unlike dates and numbers,
    // which are trimmed.
    if (element == QLatin1String("string")) {
        value.text = text;
    } else if (element == QLatin1String("date")) {
        value.type = Type::Date;
        value.text = text.trimmed();
    } else if (element == QLatin1String("integer")) {
        bool ok = false;
        value.type = Type::Integer;
        // Text that is not decimal or does not fit in 64 bits clears ok, so 9223372036854775808 is
        // refused instead of wrapping round.
        value.integer = text.trimmed().toLongLong(&ok, 10);
        if (!ok) {
            fail(reader, QStringLiteral("\"%1\" is not an integer").arg(text));
        }
    } else if (element == QLatin1String("real")) {
        bool ok = false;
        value.type = Type::Real;
        value.real = text.trimmed().toDouble(&ok);
        if (!ok) {
            fail(reader, QStringLiteral("\"%1\" is not a number").arg(text));
        }
    } else if (element == QLatin1String("true") || element == QLatin1String("false")) {
        value.type = Type::Boolean;
        // The element's name carries the truth value; its text plays no part.
        value.boolean = element == QLatin1String("true");
    } else if (element == QLatin1String("data")) {
        value.type = Type::Data;
        QByteArray encoded = text.toLatin1();
        // Base64 text may be wrapped and indented, and the strict decoding below stops at any
        // foreign character, so the blanks have to go first.
        encoded.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            fail(reader, QStringLiteral("<data> that is not base64"));
        }
        value.data = *decoded;
    } else {
        fail(reader, QStringLiteral("unknown element <%1>").arg(element));
    }
    return value;
}

} // namespace

const PropertyList* PropertyList::find(const QString& key) const
{
    if (!is_dictionary()) {
        return nullptr;
    }
    // Testing both sizes keeps the index valid even if a caller filled the two vectors unevenly.
    // When a key is repeated, its first entry wins.
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
        if (keys[i] == key) {
            return &items[i];
        }
    }
    return nullptr;
}

QString PropertyList::string_value(const QString& key) const
{
    const PropertyList* value = find(key);
    // A Date keeps its text in the same field but is not returned here, since the type has to be
    // String.
    return value != nullptr && value->type == Type::String ? value->text : QString();
}

std::int64_t PropertyList::integer_value(const QString& key, std::int64_t fallback) const
{
    const PropertyList* value = find(key);
    // A Real is not converted; it gives the fallback like any other type.
    return value != nullptr && value->type == Type::Integer ? value->integer : fallback;
}

bool PropertyList::boolean_value(const QString& key, bool fallback) const
{
    const PropertyList* value = find(key);
    return value != nullptr && value->type == Type::Boolean ? value->boolean : fallback;
}

PropertyList parse_property_list(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement()) {
        fail(reader, reader.hasError() ? reader.errorString() : QStringLiteral("the document is empty"));
    }
    if (reader.name() != QLatin1String("plist")) {
        fail(reader, QStringLiteral("the document is <%1>, not <plist>").arg(reader.name()));
    }
    if (!reader.readNextStartElement()) {
        fail(reader, reader.hasError() ? reader.errorString() : QStringLiteral("<plist> holds no value"));
    }
    // The reader is now on the value's end element, so the loop below sees only what follows it.
    PropertyList root = read_value(reader);
    // Nothing but the end of <plist> and of the document may follow.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            fail(reader, QStringLiteral("<plist> holds more than one value"));
        }
    }
    // Reading to the end also finds broken XML after the value, such as a missing </plist>, before
    // the tree is returned.
    if (reader.hasError()) {
        fail(reader, reader.errorString());
    }
    return root;
}

} // namespace tsvo
