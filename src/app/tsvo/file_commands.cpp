#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "interrupt_guard.hpp"
#include "record_output.hpp"
#include "utilities/sha256.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::cli {

namespace {

namespace fs = std::filesystem;

// One line as sha256sum prints it: a name holding a backslash, a newline
// or a carriage return has them escaped and the line starts with a
// backslash, so every line stays one line.
std::string digest_line(const std::string& sha256, const fs::path& path)
{
    const std::string& name = path.native();
    const bool escaped = name.find_first_of("\\\n\r") != std::string::npos;
    std::string line;
    line.reserve(sha256.size() + name.size() + 4);
    if (escaped) {
        line += '\\';
    }
    line += sha256;
    line += "  ";
    for (const char c : name) {
        if (escaped && c == '\\') {
            line += "\\\\";
        } else if (escaped && c == '\n') {
            line += "\\n";
        } else if (escaped && c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

struct Outcome {
    std::optional<FileDigest> digest;
    std::string error;   // the failure's message when there is no digest
    bool ready = false;
};

// Digests the files on a few threads (each with its own block buffer) and
// hands the outcomes to `deliver` in the files' order, each as soon as it
// and all before it are known.
void digest_in_order(const std::vector<fs::path>& files,
                     const std::function<void(std::size_t index, const Outcome& outcome)>& deliver)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::size_t workers = std::min<std::size_t>(cores, files.size());
    std::vector<Outcome> outcomes(files.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index = next++; index < files.size(); index = next++) {
            Outcome outcome;
            try {
                // With fewer files than threads, a thread of its own reads
                // each file ahead of its digest.
                outcome.digest = digest_file(files[index], VERIFIED_BLOCK_SIZE, files.size() < cores);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            outcome.ready = true;
            {
                const std::lock_guard lock(mutex);
                outcomes[index] = std::move(outcome);
            }
            ready.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back(work);
    }
    try {
        for (std::size_t index = 0; index < files.size(); ++index) {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return outcomes[index].ready; });
            const Outcome outcome = std::move(outcomes[index]);
            lock.unlock();
            deliver(index, outcome);
        }
    } catch (...) {
        next = files.size();   // the threads finish the file they hold and stop
        throw;
    }
}

std::vector<fs::path> path_arguments(const QCommandLineParser& parser)
{
    std::vector<fs::path> paths;
    for (qsizetype i = 0; i < parser.positionalArguments().size(); ++i) {
        paths.push_back(path_argument(parser, i));
    }
    return paths;
}

struct Transfer {
    fs::path source;
    fs::path target;
    std::string sha256;
    std::uint64_t size = 0;
};

// What a copy or move prints: the digest line of the target, or the record.
void print_transfer(const QCommandLineParser& parser, Context& context, const Transfer& transfer)
{
    if (parser.isSet("json")) {
        print_records(context.out,
                      {{"source", transfer.source.string()},
                       {"target", transfer.target.string()},
                       {"sha256", transfer.sha256},
                       {"size", transfer.size}},
                      true);
    } else {
        context.out << digest_line(transfer.sha256, transfer.target);
    }
}

// Live progress of a copy on stderr when it is a terminal: bytes and rate,
// rewritten in place at most ten times a second.
class ByteProgress {
public:
    ByteProgress(std::ostream& err, bool live) : err_(err), live_(live) {}
    ~ByteProgress() { clear(); }
    ByteProgress(const ByteProgress&) = delete;
    ByteProgress& operator=(const ByteProgress&) = delete;

    // The progress callback; empty when not live.
    std::function<void(std::uint64_t, std::uint64_t)> callback()
    {
        if (!live_) {
            return {};
        }
        return [this, start = Clock::now()](std::uint64_t done, std::uint64_t total) {
            const auto now = Clock::now();
            if (done < total && now - shown_ < std::chrono::milliseconds(100)) {
                return;
            }
            shown_ = now;
            const double seconds = std::chrono::duration<double>(now - start).count();
            char rate[32];
            const double rate_mb = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
            std::snprintf(rate, sizeof rate, "%.1f MB/s", rate_mb);
            err_ << "\r\033[K" << format_thousands(static_cast<std::int64_t>(done)).toStdString() << " of "
                 << format_thousands(static_cast<std::int64_t>(total)).toStdString() << " bytes  " << rate
                 << std::flush;
            shown_any_ = true;
        };
    }

    void clear()
    {
        if (shown_any_) {
            err_ << "\r\033[K" << std::flush;
            shown_any_ = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    bool live_;
    Clock::time_point shown_{};
    bool shown_any_ = false;
};

std::uint64_t size_now(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace

Command hash_command()
{
    return Command{
        "hash",
        "Print the SHA-256 of files, one line each as sha256sum prints it.",
        {"FILE..."},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const std::vector<fs::path> files = path_arguments(parser);
            const bool as_json = parser.isSet("json");
            nlohmann::ordered_json records = nlohmann::ordered_json::array();
            bool failed = false;
            digest_in_order(files, [&](std::size_t index, const Outcome& outcome) {
                if (!outcome.digest) {
                    // The others are still digested, as sha256sum does.
                    context.err << "tsvo hash: " << outcome.error << "\n";
                    failed = true;
                } else if (as_json) {
                    records.push_back({{"path", files[index].string()},
                                       {"sha256", outcome.digest->sha256},
                                       {"size", outcome.digest->size}});
                } else {
                    context.out << digest_line(outcome.digest->sha256, files[index]);
                }
            });
            if (as_json) {
                print_records(context.out, records, true);
            }
            return failed ? EXIT_REFUSED : EXIT_OK;
        },
    };
}

Command copy_command()
{
    return Command{
        "copy",
        "Copy a file to a new path without replacing anything, then read the copy back from storage and "
        "verify it.",
        {"SOURCE", "TARGET"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const fs::path source = path_argument(parser, 0);
            const fs::path target = path_argument(parser, 1);
            const InterruptGuard guard;
            ByteProgress progress(context.err, ::isatty(STDERR_FILENO) == 1);
            // Every block is read back from storage while the next ones are
            // written, and the copy is published only when it matches.
            const CopyOptions options{
                .progress = progress.callback(),
                .cancel = [&guard] { return guard.requested(); },
                .read_back = true,
            };
            const std::string sha256 = copy_file_exclusive(source, target, options);
            progress.clear();
            print_transfer(parser, context, {source, target, sha256, size_now(target)});
            return EXIT_OK;
        },
    };
}

Command move_command()
{
    return Command{
        "move",
        "Move a file to a new path without replacing anything; the source goes only once the target is "
        "verified.",
        {"SOURCE", "TARGET"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption(
                "expect", "The SHA-256 the file must have; the move is refused when it differs.", "SHA256"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const fs::path source = path_argument(parser, 0);
            const fs::path target = path_argument(parser, 1);
            const std::string expected = parser.value("expect").toStdString();
            if (parser.isSet("expect") && !is_sha256_hex(expected)) {
                throw UsageError("--expect must be 64 hexadecimal digits");
            }
            const std::string sha256 = move_file_no_replace(source, target, expected);
            print_transfer(parser, context, {source, target, sha256, size_now(target)});
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
