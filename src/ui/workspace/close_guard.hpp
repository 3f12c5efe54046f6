#pragma once

#include "ui/workers/worker_set.hpp"

class QWidget;

namespace tsvo::ui {

// Decides whether the window may close. With nothing running it may. With
// background work running the operator is asked "Cancel active work and
// close Tessivar Production Vexo?" (default "Cancel"); on "Close" the
// controllable work is cancelled and waited for, and work that changes
// files is waited for until it finishes (see WorkerSet::close), with
// `status` hearing what is being waited for.
bool confirm_close(WorkerSet& workers, QWidget* parent, const WorkerSet::StatusReport& status);

} // namespace tsvo::ui
