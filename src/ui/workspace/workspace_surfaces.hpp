#pragma once

#include <cstdint>

#include <QObject>

#include "ui/workers/background_read.hpp"

namespace tsvo {
class ApplicationContainer;
}

namespace tsvo::ui {

class MainWindow;

// Share of indexed assets still present, 100 with nothing indexed; halves
// round to even.
std::int64_t availability_percent(std::int64_t assets, std::int64_t missing);

// The surfaces that follow the open project: the title-bar metrics (at each
// project switch and every refresh tick, read off the interface thread and
// shown when they arrive) and saving the project note.
class WorkspaceSurfaces : public QObject {
public:
    WorkspaceSurfaces(ApplicationContainer& container, MainWindow& window);

    void refresh_metrics();
    // True while a metrics read is under way (tests wait for it).
    bool metrics_pending() const { return metrics_read_.running(); }

private:
    void save_note(const QString& text);

    ApplicationContainer& container_;
    MainWindow& window_;
    BackgroundRead metrics_read_;
};

} // namespace tsvo::ui
