/*
 * Forwards one query, the serial profiles of a project, to a shared const PersistentSerialService,
 * with a default limit of 250.
 */
#pragma once

#include <memory>
#include <vector>

#include "modules/module.hpp"
#include "services/serial_service.hpp"

namespace tsvo {

// The serial engine as the workspace sees it: only the scope listing.
class PersistentSerialModule : public ModuleBase {
public:
    // ModuleRegistry finds this module under the field name "serial_engine", not under the id
    // given here.
    explicit PersistentSerialModule(std::shared_ptr<const PersistentSerialService> service,
                                    QString module_id = QStringLiteral("persistent-serial-engine"),
                                    QString display_name = QStringLiteral("Persistent Serial Engine\u2122"))
        : ModuleBase(std::move(module_id), std::move(display_name)), service_(std::move(service))
    {
    }

    // The reference is to this module's own pointer, so copy it to keep the service alive after
    // the module is gone.
    const std::shared_ptr<const PersistentSerialService>& service() const { return service_; }

    std::vector<SerialProfile> profiles(const Project& project, std::int64_t limit = 250) const
    {
        return service_->profiles(project, limit);
    }

private:
    std::shared_ptr<const PersistentSerialService> service_;
};

} // namespace tsvo
