#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "database/project_database_foundation.hpp"
#include "support/query_text.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::testing {

// A fresh project in a temporary folder.
class ProjectFixture : public ::testing::Test {
protected:
    explicit ProjectFixture(const QString& name = QStringLiteral("Night Shoot"))
        : project(foundation.create(dir.path(), name))
    {
    }

    const db::ConnectionFactory& connect() const { return foundation.connection_factory(); }

    std::int64_t scalar(std::string_view database, const std::string& sql) const
    {
        return connect().connect(project, database,
                                 [&](db::Connection& c) { return (*c.query_one(sql))[0].as_int(); });
    }

    // Every row the query gives: columns joined by "|" (NULL as "NULL"),
    // each row ending in a newline.
    std::string text(std::string_view database, const std::string& sql) const
    {
        return query_text(connect(), project, database, sql);
    }

    TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
};

} // namespace tsvo::testing
