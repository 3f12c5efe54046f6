#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QString>

namespace tsvo::db {

using Blob = std::vector<std::uint8_t>;

// One column value of a result row, as SQLite stored it.
class Value {
public:
    Value() = default;
    explicit Value(std::int64_t v) : data_(v) {}
    explicit Value(double v) : data_(v) {}
    explicit Value(std::string v) : data_(std::move(v)) {}
    explicit Value(Blob v) : data_(std::move(v)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(data_); }
    bool is_real() const { return std::holds_alternative<double>(data_); }
    bool is_text() const { return std::holds_alternative<std::string>(data_); }
    bool is_blob() const { return std::holds_alternative<Blob>(data_); }

    // Conversions follow SQLite's own rules: NULL reads as 0 or "", text
    // holding a number reads as that number.
    std::int64_t as_int() const;
    double as_double() const;
    bool as_bool() const { return as_int() != 0; }
    std::string as_string() const;   // UTF-8
    QString as_text() const;         // the same, as QString
    std::optional<QString> as_optional_text() const;
    std::optional<std::int64_t> as_optional_int() const;
    std::optional<double> as_optional_double() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Blob> data_;
};

// A result row, addressable by column name and by position.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
        : names_(std::move(names)), values_(std::move(values))
    {
    }

    const Value& operator[](std::size_t index) const;
    // A plain int overload keeps row[0] from being read as a null column name.
    const Value& operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }
    const Value& operator[](std::string_view column) const;
    const Value& operator[](const char* column) const { return (*this)[std::string_view(column)]; }
    bool has(std::string_view column) const;
    std::size_t size() const { return values_.size(); }
    const std::vector<std::string>& columns() const { return *names_; }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<Value> values_;
};

// A bound statement parameter. Converts implicitly from the usual C++ and Qt
// types so calls read as connection.execute(sql, {name, 1, std::nullopt}).
class Param {
public:
    Param(std::nullptr_t) {}
    Param(std::nullopt_t) {}
    Param(bool v) : data_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Param(int v) : data_(static_cast<std::int64_t>(v)) {}
    Param(long v) : data_(static_cast<std::int64_t>(v)) {}
    Param(long long v) : data_(static_cast<std::int64_t>(v)) {}
    Param(unsigned v) : data_(static_cast<std::int64_t>(v)) {}
    Param(double v) : data_(v) {}
    Param(const char* v) : data_(std::string(v)) {}
    Param(std::string v) : data_(std::move(v)) {}
    Param(std::string_view v) : data_(std::string(v)) {}
    Param(const QString& v) : data_(v.toStdString()) {}
    Param(Blob v) : data_(std::move(v)) {}
    template <typename T>
    Param(const std::optional<T>& v)
    {
        if (v) {
            data_ = Param(*v).data_;
        }
    }

    const auto& data() const { return data_; }

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Blob> data_;
};

using Params = std::vector<Param>;

} // namespace tsvo::db
