/*
 * Makes the sound library fail on purpose and checks where its complaint ends up. The library is
 * loaded at run time, its messages are routed to the log, and a device that does not exist is
 * opened while stderr goes to a file. Afterwards that file must be empty and the collected records
 * must hold the complaint at debug level.
 */
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "ui/program/audio_diagnostics.hpp"
#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo::ui {
namespace {

// Keeps a copy of each record it is handed. The mutex covers both sides, and records() returns a
// copy, so a caller can loop over it without holding the lock.
class RecordCollector : public logging::LogHandler {
public:
    void handle(const logging::LogRecord& record) override
    {
        const std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
    std::vector<logging::LogRecord> records() const
    {
        const std::lock_guard lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<logging::LogRecord> records_;
};

// Runs `action` with the process's stderr sent to a file and returns what
// was written there.
template <typename Action>
std::string stderr_of(const std::filesystem::path& file, Action action)
{
    // Flushing before the switch sends text already buffered to the old stderr, and the flush
    // after the action puts its output in the file. The descriptor itself is replaced because a C
    // library writes past any C++ stream redirection.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(target, STDERR_FILENO);
    ::close(target);
    action();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(in);
    }
    return text;
}

TEST(AudioDiagnosticsTest, SoundLibraryComplaintsGoToTheLogAtDebugLevelNotToStderr)
{
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Skipping here comes before any handler or level is changed, so there is nothing to
        // restore.
        GTEST_SKIP() << "the sound library is not installed here";
    }
    using OpenDevice = int (*)(void** pcm, const char* name, int stream, int mode);
    const auto open_device = reinterpret_cast<OpenDevice>(::dlsym(library, "snd_pcm_open"));
    ASSERT_NE(open_device, nullptr);

    const auto collector = std::make_shared<RecordCollector>();
    logging::attach_handler(collector);
    const logging::Level level = logging::top_level();
    logging::set_top_level(logging::Level::Debug);
    route_sound_library_messages();

    const testing::TempDir dir;
    void* pcm = nullptr;
    const std::string printed = stderr_of(dir / "stderr.txt", [&] {
        EXPECT_LT(open_device(&pcm, "no_such_device_for_tests", 0 /* playback */, 0), 0);
    });
    logging::set_top_level(level);
    logging::detach_handler(collector.get());

    EXPECT_EQ(printed, "");
    bool logged = false;
    for (const auto& record : collector->records()) {
        if (record.logger.endsWith(QStringLiteral("audio")) && record.message.contains("no_such_device_for_tests")) {
            logged = true;
            EXPECT_EQ(record.level, logging::Level::Debug);
        }
    }
    // Without this check a library that said nothing at all would also pass the empty stderr
    // check.
    EXPECT_TRUE(logged);
    ::dlclose(library);
}

} // namespace
} // namespace tsvo::ui
