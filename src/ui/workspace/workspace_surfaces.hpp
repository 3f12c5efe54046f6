#pragma once

#include <cstdint>

#include <QObject>

namespace tsvo {
class ApplicationContainer;
}

namespace tsvo::ui {

class MainWindow;

// Share of indexed assets still present, 100 with nothing indexed; halves
// round to even.
std::int64_t availability_percent(std::int64_t assets, std::int64_t missing);

// The surfaces that follow the open project: the title-bar metrics (at each
// project switch and every refresh tick) and saving the project note.
class WorkspaceSurfaces : public QObject {
public:
    WorkspaceSurfaces(ApplicationContainer& container, MainWindow& window);

    void refresh_metrics();

private:
    void save_note(const QString& text);

    ApplicationContainer& container_;
    MainWindow& window_;
};

} // namespace tsvo::ui
