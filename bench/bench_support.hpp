#pragma once

// What the benchmarks that run the real programs share: finding the tsvo
// built beside them, timing a shell command, writing data.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tsvo program built beside this benchmark.
inline std::filesystem::path tsvo_program()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tsvo";
}

// A path quoted for /bin/sh.
inline std::string quoted(const std::filesystem::path& path)
{
    std::string text = "'";
    for (const char c : path.string()) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// User plus system CPU seconds of the finished children so far.
inline double children_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
};

// Runs a shell command and times it; a failing command ends the benchmark,
// since its time would mean nothing.
inline Timing run_timed(const std::string& command)
{
    const double cpu_start = children_cpu_seconds();
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    Timing timing{seconds_since(start), children_cpu_seconds() - cpu_start};
    if (status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
        std::exit(1);
    }
    return timing;
}

// The best of `runs` timed runs; `between` runs untimed before each.
template <typename Between>
Timing best_of(int runs, const std::string& command, const Between& between)
{
    Timing best{1e9, 0.0};
    for (int run = 0; run < runs; ++run) {
        between();
        const Timing timing = run_timed(command);
        if (timing.wall < best.wall) {
            best = timing;
        }
    }
    return best;
}

// Bytes free for an ordinary user under `folder`.
inline std::uint64_t free_bytes(const std::filesystem::path& folder)
{
    struct statvfs status {};
    if (statvfs(folder.c_str(), &status) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// Fills `data` with pseudo-random bytes (splitmix64): as incompressible as
// random data for every file system and device, and much faster to make.
inline void fill_random(std::vector<unsigned char>& data, std::uint64_t& state)
{
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::copy_n(reinterpret_cast<const unsigned char*>(&z), 8, data.data() + i);
    }
}

inline void write_random_file(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<unsigned char> block(std::min<std::uint64_t>(size, 4u << 20) / 8 * 8 + 8);
    for (std::uint64_t written = 0; written < size;) {
        fill_random(block, seed);
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        const ssize_t done = ::write(fd, block.data(), wanted);
        if (done <= 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        written += static_cast<std::uint64_t>(done);
    }
    ::close(fd);
}

// A new folder under `parent` for this run's data.
inline std::filesystem::path make_work_folder(const std::filesystem::path& parent, const char* name)
{
    std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// One measured ratio against its goal; `at_most` false means the ratio
// must reach the limit instead.
struct Goal {
    std::string name;
    double ratio;
    double limit;
    bool at_most = true;
};

inline void report_goals(const std::vector<Goal>& goals)
{
    std::printf("  goals:\n");
    for (const Goal& goal : goals) {
        const bool met = goal.at_most ? goal.ratio <= goal.limit : goal.ratio >= goal.limit;
        std::printf("    %-52s %6.2fx  (goal %s %.2fx)  %s\n", goal.name.c_str(), goal.ratio,
                    goal.at_most ? "<=" : ">=", goal.limit, met ? "met" : "missed");
    }
    std::fflush(stdout);
}

} // namespace bench
