#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/serial_service.hpp"
#include "services/smart_assign_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo::testing {

// A project with a camera card outside it and the Smart Assign engine.
class SmartAssignFixture : public ProjectFixture {
protected:
    std::string text(std::string_view database, const std::string& sql) const
    {
        return connect().connect(project, database, [&](db::Connection& c) {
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

    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Every regular file under a folder, .tsvo left out, with its content.
    static std::map<std::string, std::string> files_under(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (auto entry = std::filesystem::recursive_directory_iterator(folder);
             entry != std::filesystem::recursive_directory_iterator(); ++entry) {
            if (entry->path().filename() == ".tsvo") {
                entry.disable_recursion_pending();
            } else if (entry->is_regular_file()) {
                files[std::filesystem::relative(entry->path(), folder).string()] = read(entry->path());
            }
        }
        return files;
    }

    TempDir card;
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    SmartAssignService assign{connect(), std::make_shared<IntelligenceService>(connect(), events), history, events};
};

} // namespace tsvo::testing
