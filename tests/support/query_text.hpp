#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::testing {

// Every row a query of one project database gives: columns joined by "|"
// (NULL as "NULL"), each row ending in a newline.
inline std::string query_text(const db::ConnectionFactory& connect, const Project& project,
                              std::string_view database, const std::string& sql)
{
    return connect.connect(project, database, [&](db::Connection& c) {
        std::string joined;
        for (const auto& row : c.query(sql)) {
            for (std::size_t column = 0; column < row.size(); ++column) {
                joined += (column ? "|" : "") + (row[column].is_null() ? "NULL" : row[column].as_string());
            }
            joined += "\n";
        }
        return joined;
    });
}

// What a call threw, or "(no failure)".
template <typename Fn>
std::string failure_text(Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

} // namespace tsvo::testing
