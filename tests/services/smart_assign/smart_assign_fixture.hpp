#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/serial_service.hpp"
#include "services/smart_assign_service.hpp"
#include "support/file_layout.hpp"
#include "support/project_fixture.hpp"

namespace tsvo::testing {

// A project with a camera card outside it and the Smart Assign engine.
class SmartAssignFixture : public ProjectFixture {
protected:
    static std::string read(const std::filesystem::path& path) { return read_all(path); }

    // Every file under a folder, .tsvo left out, with its content.
    static Layout files_under(const std::filesystem::path& folder) { return layout_of(folder); }

    TempDir card;
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    SmartAssignService assign{connect(), std::make_shared<IntelligenceService>(connect(), events), history, events};
};

} // namespace tsvo::testing
