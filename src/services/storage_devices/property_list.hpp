#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace tsvo {

// One value of an XML property list (the format macOS tools print with
// -plist): text, a number, a truth value, a date, bytes, an array or a
// dictionary. Dictionaries keep their keys in the order written.
struct PropertyList {
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Type type = Type::String;
    QString text{};                  // String, and Date as written
    std::int64_t integer = 0;        // Integer
    double real = 0.0;               // Real
    bool boolean = false;            // Boolean
    QByteArray data{};               // Data, decoded
    std::vector<PropertyList> items{};  // Array items, or Dictionary values
    std::vector<QString> keys{};     // Dictionary keys, one per item

    bool operator==(const PropertyList&) const = default;

    bool is_dictionary() const { return type == Type::Dictionary; }

    // The value under `key` of a dictionary; null when absent or when this
    // is not a dictionary.
    const PropertyList* find(const QString& key) const;

    // Typed look-ups in a dictionary; the fallback when the key is absent
    // or holds another type.
    QString string_value(const QString& key) const;
    std::int64_t integer_value(const QString& key, std::int64_t fallback = 0) const;
    bool boolean_value(const QString& key, bool fallback = false) const;
};

// Reads an XML property list document. Anything else (not XML, no <plist>
// root, an unknown element, a dictionary key without its value, a number
// that is not one) is a FileVexoError saying where.
PropertyList parse_property_list(const QByteArray& document);

} // namespace tsvo
