#pragma once

#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace tsvo {

// A map from text keys to values that remembers the order in which keys were
// first inserted. Iteration follows that order; equality does not (two maps
// are equal when they hold the same keys with equal values).
template <typename V>
class OrderedMap {
public:
    using key_type = QString;
    using mapped_type = V;
    using value_type = std::pair<QString, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    OrderedMap() = default;

    // A key given twice keeps its first position and its last value.
    OrderedMap(std::initializer_list<value_type> entries)
    {
        entries_.reserve(entries.size());
        for (const auto& entry : entries) {
            insert_or_assign(entry.first, entry.second);
        }
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    bool contains(const QString& key) const { return find(key) != nullptr; }

    // The value stored under key, or nullptr.
    const V* find(const QString& key) const
    {
        for (const auto& entry : entries_) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }

    const V& at(const QString& key) const
    {
        if (const V* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("No entry for key: " + key.toStdString());
    }

    // Replaces the value of an existing key in place; appends a new key.
    void insert_or_assign(const QString& key, V value)
    {
        for (auto& entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(key, std::move(value));
    }

    // Appends a key the caller knows is not in the map yet, without the
    // search insert_or_assign makes.
    void append(const QString& key, V value) { entries_.emplace_back(key, std::move(value)); }

    QStringList keys() const
    {
        QStringList result;
        result.reserve(static_cast<qsizetype>(entries_.size()));
        for (const auto& entry : entries_) {
            result.append(entry.first);
        }
        return result;
    }

    bool operator==(const OrderedMap& other) const
    {
        if (entries_.size() != other.entries_.size()) {
            return false;
        }
        for (const auto& entry : entries_) {
            const V* theirs = other.find(entry.first);
            if (theirs == nullptr || !(*theirs == entry.second)) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<value_type> entries_;
};

// Department name -> its subdepartment names, in folder-creation order.
using DepartmentMap = OrderedMap<QStringList>;

} // namespace tsvo
