#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo::testing {

// The WARNING messages of the application log while it is attached.
class WarningRecorder : public logging::LogHandler {
public:
    void handle(const logging::LogRecord& record) override
    {
        const std::lock_guard lock(mutex_);
        if (record.level == logging::Level::Warning) {
            warnings_.push_back(record.message.toStdString());
        }
    }

    std::vector<std::string> warnings()
    {
        const std::lock_guard lock(mutex_);
        return warnings_;
    }

    // Every warning, each ending in a newline.
    std::string joined()
    {
        std::string text;
        for (const std::string& warning : warnings()) {
            text += warning + "\n";
        }
        return text;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> warnings_;
};

// A WarningRecorder attached to the application log for its lifetime.
struct AttachedWarningRecorder {
    AttachedWarningRecorder() { logging::attach_handler(recorder); }
    ~AttachedWarningRecorder() { logging::detach_handler(recorder.get()); }
    AttachedWarningRecorder(const AttachedWarningRecorder&) = delete;
    AttachedWarningRecorder& operator=(const AttachedWarningRecorder&) = delete;

    std::shared_ptr<WarningRecorder> recorder = std::make_shared<WarningRecorder>();
};

} // namespace tsvo::testing
