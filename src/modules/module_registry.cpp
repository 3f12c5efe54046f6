#include "modules/module_registry.hpp"

#include <stdexcept>
#include <string>

namespace tsvo {

std::vector<std::pair<std::string_view, std::shared_ptr<const Module>>> ModuleRegistry::fields() const
{
    // Registry order. Modules whose engines are not built yet stand as
    // nullptr; "extensions" will be the plug-in registry.
    return {
        {"dashboard", nullptr},
        {"project", project},
        {"workflow", workflow},
        {"library", nullptr},
        {"scanner", scanner},
        {"intelligence", intelligence},
        {"smart_assign", smart_assign},
        {"live_watch", nullptr},
        {"rename", rename},
        {"serial_engine", serial_engine},
        {"undo", undo},
        {"time_machine", time_machine},
        {"recovery", recovery},
        {"clone", clone},
        {"health", health},
        {"reports", reports},
        {"history", history},
        {"settings", settings},
        {"database", nullptr},
        {"performance", nullptr},
        {"quality", nullptr},
        {"release", nullptr},
        {"extensions", nullptr},
    };
}

std::shared_ptr<const Module> ModuleRegistry::resolve(std::string_view name) const
{
    for (const auto& [field, module] : fields()) {
        if (field == name) {
            // Plug-ins registered under a built-in name will stand in here
            // once the plug-in registry exists.
            return module;
        }
    }
    throw std::invalid_argument("Unknown module registry field: " + std::string(name));
}

std::vector<std::shared_ptr<const Module>> ModuleRegistry::all() const
{
    std::vector<std::shared_ptr<const Module>> modules;
    for (const auto& [field, module] : fields()) {
        if (module && field != "extensions") {
            modules.push_back(module);
        }
    }
    return modules;
}

} // namespace tsvo
