#pragma once

#include <memory>

#include "modules/module.hpp"
#include "services/application_state_service.hpp"

namespace tsvo {

// Application-wide preferences, recent projects and notifications. Every
// operation of the settings engine is reachable through it: module->notify(...).
class SettingsModule : public ModuleBase {
public:
    explicit SettingsModule(std::shared_ptr<SettingsEngine> service, QString module_id = QStringLiteral("settings"),
                            QString display_name = QStringLiteral("Settings\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    const std::shared_ptr<SettingsEngine>& service() const { return service_; }
    SettingsEngine* operator->() const { return service_.get(); }

private:
    std::shared_ptr<SettingsEngine> service_;
};

} // namespace tsvo
