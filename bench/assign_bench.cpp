// Measures Smart Assign against the tools an operator would otherwise use,
// side by side on the same data, in two sections.
//
// References: what analysing an editing project file costs against
// pulling its path tokens out with grep. Two generated project files of
// 64,000,000 bytes each (the most of a project file that is ever read):
// an XML project of <clip> elements whose attributes hold paths and
// file:// URLs, with a path as element text now and then, and a CMX3600-
// like EDL of events with reel names, "* FROM CLIP NAME:" paths and
// "* SOURCE FILE:" URLs; a few hundred thousand distinct references each.
// With the page cache warm (every file read once first), each file is
//   - analysed in this process: analyze_project_file(file, {}) (parse,
//     normalise, look for every reference, classify);
//   - read by LC_ALL=C.UTF-8 grep -oE with the extended regular expression
//     that matches exactly what the path-token scanner matches, its output
//     piped into cat > /dev/null (grep writing to /dev/null itself would
//     stop at the first match);
//   - read by cat into /dev/null: the floor of any reading.
// Best of --runs (3 unless told), wall and CPU seconds, the ratios
// analyse/grep (goal at most 2x) and analyse/cat. The expression is
// checked once per file: grep's matches, normalised as the scanner
// normalises, must be exactly the scanner's tokens. The peak memory of an
// analysis is measured before anything else is: it runs in a forked child
// whose peak resident size is reset first (/proc/self/clear_refs) and read
// after it (VmHWM), printed against the bytes read (goal at most 4x); the
// child's ru_maxrss from wait4 is printed beside it, and so are the peaks
// of its first stages alone (reading and decoding the text, the parser).
//
// Apply: what placing a camera card into a project costs against copying
// it with rsync. A card folder outside any project holds 10,000 files of
// 64 KiB and 8 files of 256 MiB (about 2.7 GB; --small: 1,000 and 2 of
// 64 MiB) of pseudo-random content, in the page cache. On the same file
// system, with `sync` run before each timed step and nothing dropped:
//   (a) preview of the card folder into a fresh project (time per file);
//   (b) apply of that preview, every file a Copy;
//   (c) rsync -a --fsync CARD/ DEST/ into a fresh folder;
//   (d) cp -r CARD DEST2 && sync: the floor.
// Each destination is removed (and synced) before the next step, so the
// disk holds the card and one copy at a time; the card shrinks, with a
// note, when the file system has no room for that. The steps run in turn
// for --rounds rounds (2 unless told), each round's times printed with
// the apply/rsync ratio of that round and the device's latency for making
// a new small file durable just before each step (it wanders tenfold on a
// shared machine), and the best of each step is reported. Printed: the
// times, the ratios apply/rsync (goal at most 1.0x) and apply/cp, the
// preview time per file, the commits of history.db per file and every
// SQLite commit of this process;
// then where the apply's time went, from its progress callbacks (small
// files, large files, before the first file, the last file with the
// closing writes), from the copy engine alone (copy_file_exclusive) on a
// sample of the same files, and from plain durable copies of that sample
// with and without a folder sync after each rename.
//
// Everything goes into a folder made under PARENT (default /tmp) and is
// removed at the end.
//
// Usage: assign_bench [--small] [--runs N] [--rounds M] [--dir PARENT | PARENT]

#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSet>
#include <QString>

#include "bench_support.hpp"
#include "database/project_database_foundation.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/project_files/path_tokens.hpp"
#include "services/project_files/project_file_analyzer.hpp"
#include "services/project_files/project_text.hpp"
#include "services/project_files/text_parsers.hpp"
#include "services/serial_service.hpp"
#include "services/smart_assign_service.hpp"
#include "utilities/verified_files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t PROJECT_FILE_BYTES = 64'000'000;
// Clips referred to; each is named by a path and by a proxy URL.
constexpr long DISTINCT_CLIPS = 150'000;

// ---- small helpers ------------------------------------------------------

// User plus system CPU seconds of this process so far.
double cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : std::string("unknown");
}

void require(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        std::exit(1);
    }
}

// The work folder, removed however the program ends short of a crash.
fs::path work_folder;

void remove_work_folder()
{
    if (!work_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(work_folder, ignored);
        work_folder.clear();
    }
}

void remove_and_sync(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
    ::sync();
}

// Reads every file under `path` once, so what follows finds it cached.
void warm(const fs::path& path)
{
    bench::run_timed("find " + bench::quoted(path) + " -type f -exec cat {} + > /dev/null");
}

// ---- SQLite accounting ----------------------------------------------------

std::atomic<long long> sqlite_commits{0};
// Those of the project's history.db alone.
std::atomic<long long> history_commits{0};

int count_commit(void* history)
{
    ++sqlite_commits;
    if (history != nullptr) {
        ++history_commits;
    }
    return 0;   // let the commit go ahead
}

// Run by SQLite for every connection this process opens.
int watch_connection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    const char* file = sqlite3_db_filename(db, "main");
    const bool history = file != nullptr && std::string_view(file).ends_with("/history.db");
    sqlite3_commit_hook(db, count_commit, history ? db : nullptr);
    return SQLITE_OK;
}

// ---- project files ----------------------------------------------------------

// Writes lines to a file of exactly `size` bytes: lines while they fit
// before the closing text, then padding lines, then the closing text.
class SizedTextFile {
public:
    SizedTextFile(const fs::path& path, std::uint64_t size, std::string closing)
        : path_(path), size_(size), closing_(std::move(closing)), file_(std::fopen(path.c_str(), "wb"))
    {
        require(file_ != nullptr, "create " + path.string());
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~SizedTextFile()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    SizedTextFile(const SizedTextFile&) = delete;
    SizedTextFile& operator=(const SizedTextFile&) = delete;

    // False, writing nothing, when the line would not leave room to close.
    bool add(const char* text, std::size_t length)
    {
        if (written_ + length + closing_.size() > size_) {
            return false;
        }
        std::fwrite(text, 1, length, file_);
        written_ += length;
        return true;
    }

    // Pads with lines of `lead` then spaces, and closes.
    void finish(char lead)
    {
        std::string line;
        while (written_ + closing_.size() < size_) {
            const std::uint64_t room = size_ - closing_.size() - written_;
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(room, 80));
            line.assign(length, ' ');
            line.front() = length > 1 ? lead : '\n';
            line.back() = '\n';
            add(line.data(), line.size());
        }
        std::fwrite(closing_.data(), 1, closing_.size(), file_);
        require(std::fclose(file_) == 0, "write " + path_.string());
        file_ = nullptr;
        require(fs::file_size(path_) == size_, "size of " + path_.string());
    }

private:
    fs::path path_;
    std::uint64_t size_;
    std::string closing_;
    FILE* file_;
    std::uint64_t written_ = 0;
};

void write_xml_project(const fs::path& path, std::uint64_t size)
{
    SizedTextFile file(path, size, " </sequence>\n</project>\n");
    const std::string opening = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<project name=\"Assign Bench\" version=\"7\">\n"
                                " <sequence name=\"Reel 1\" fps=\"24\">\n";
    file.add(opening.data(), opening.size());
    char line[512];
    for (long i = 0;; ++i) {
        const long clip = i % DISTINCT_CLIPS;
        int length = 0;
        if (i % 16 == 15) {
            // A path as element text: a sound roll's file.
            length = std::snprintf(line, sizeof line,
                                   "  <audio channel=\"%ld\">/Volumes/SOUND/DAY%02ld/T%06ld.wav</audio>\n", i % 8,
                                   clip % 30, clip % 40'000);
        } else {
            length = std::snprintf(line, sizeof line,
                                   "  <clip id=\"e%07ld\" reel=\"A%03ldC%03ld\" "
                                   "src=\"/Volumes/A%03ld/C%04ld/clip_%06ld.mov\" "
                                   "proxy=\"file:///Volumes/Proxies/clip_%06ld.mp4\"/>\n",
                                   i, clip / 1000 % 1000, clip % 1000, clip / 1000 % 1000, clip % 10'000, clip, clip);
        }
        if (!file.add(line, static_cast<std::size_t>(length))) {
            break;
        }
    }
    file.finish(' ');
}

std::string timecode(long frames)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", frames / (24 * 3600) % 24, frames / (24 * 60) % 60,
                  frames / 24 % 60, frames % 24);
    return text;
}

void write_edl(const fs::path& path, std::uint64_t size)
{
    SizedTextFile file(path, size, "\n* END OF LIST\n");
    const std::string opening = "TITLE: ASSIGN BENCH REEL 1\nFCM: NON-DROP FRAME\n\n";
    file.add(opening.data(), opening.size());
    char event[1024];
    for (long i = 0;; ++i) {
        const long clip = i % DISTINCT_CLIPS;
        const long reel = clip % 20'000;
        const long source_in = 24 * 3600 + clip % 5000 * 24;
        const long record_in = 24 * 3600 + i * 120;
        const int length = std::snprintf(
            event, sizeof event,
            "%06ld  A%03ldC%03ld V     C        %s %s %s %s\n"
            "* FROM CLIP NAME: /Volumes/A%03ld/C%04ld/clip_%06ld.mov\n"
            "* SOURCE FILE: file:///Volumes/Proxies/clip_%06ld.mp4\n\n",
            i % 1'000'000 + 1, reel / 100, reel % 100, timecode(source_in).c_str(),
            timecode(source_in + 120).c_str(), timecode(record_in).c_str(), timecode(record_in + 120).c_str(),
            reel / 100, clip % 10'000, clip, clip);
        if (!file.add(event, static_cast<std::size_t>(length))) {
            break;
        }
    }
    file.finish('*');
}

void append_utf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The extended regular expression of the path-token scanner. A component
// character is anything but white space as QChar::isSpace() has it (the
// ASCII controls from tab to carriage return, U+0085 and the space, line
// and paragraph separators), a quote, an angle bracket, "|" and NUL; the
// separators are spelt out since C.UTF-8's [:space:] leaves out the
// no-break ones. Newline and NUL need no place: grep's lines hold neither.
// A POSIX path is "/" (or "file:///"), a component character, then a "/"
// with a component character after it somewhere in the run, and the match
// runs to the end of the run: /C+/C+, greedy, which grep's leftmost-longest
// matching takes as far as the scanner does. A drive path is a letter,
// ":\" and the run after it.
std::string token_expression()
{
    std::string component = "[^ \t\v\f\r\"'<>|";
    for (const char32_t c : {0x85u, 0xA0u, 0x1680u, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
        append_utf8(component, c);
    }
    for (char32_t c = 0x2000; c <= 0x200A; ++c) {
        append_utf8(component, c);
    }
    component += "]";
    return "(file://)?/" + component + "+/" + component + "+|[A-Za-z]:\\\\" + component + "+";
}

std::string grep_command(const fs::path& file)
{
    return "LC_ALL=C.UTF-8 grep -oE " + bench::quoted(token_expression()) + " " + bench::quoted(file);
}

// Whether grep with the expression finds what the scanner finds in the
// file: its matches normalised, the empty ones and those ending in a
// separator left out, as a set, against extract_path_tokens().
bool expression_matches_scanner(const fs::path& file, qsizetype& grep_tokens, qsizetype& scanner_tokens)
{
    FILE* pipe = ::popen(grep_command(file).c_str(), "r");
    require(pipe != nullptr, "popen grep");
    QSet<QString> from_grep;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, pipe)) > 0) {
        const QString token =
            tsvo::project_files::normalize_reference(QString::fromUtf8(line, length - (line[length - 1] == '\n')));
        if (!token.isEmpty() && !token.endsWith(QLatin1Char('/')) && !token.endsWith(QLatin1Char('\\'))) {
            from_grep.insert(token);
        }
    }
    std::free(line);
    require(::pclose(pipe) == 0, "grep for the check");
    const QStringList scanned =
        tsvo::project_files::extract_path_tokens(tsvo::project_files::read_project_text(file));
    const QSet<QString> from_scanner(scanned.begin(), scanned.end());
    grep_tokens = from_grep.size();
    scanner_tokens = from_scanner.size();
    return from_grep == from_scanner;
}

// ---- peak memory of one analysis ----------------------------------------

long status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::atol(line.c_str() + length);
        }
    }
    return -1;
}

struct PeakMemory {
    bool reset = false;          // the peak was reset before the work
    long baseline_kib = 0;       // resident before the work
    long peak_kib = 0;           // the peak while it ran (VmHWM)
    long maxrss_kib = 0;         // wait4's ru_maxrss of the child
    long items = 0;              // what the work found
    double wall = 0;             // how long it took, in the child
};

// Runs `work` in a forked child whose peak resident size is reset first,
// and returns that peak; `work` returns how many things it found.
PeakMemory peak_memory_of(const std::function<long()>& work)
{
    int fds[2];
    require(::pipe(fds) == 0, "pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    require(child >= 0, "fork");
    if (child == 0) {
        ::close(fds[0]);
        ::malloc_trim(0);
        PeakMemory memory;
        {
            // "5" resets the peak resident size to the current one.
            const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
            memory.reset = fd >= 0 && ::write(fd, "5", 1) == 1;
            if (fd >= 0) {
                ::close(fd);
            }
        }
        memory.baseline_kib = status_kib("VmRSS:");
        const auto start = bench::Clock::now();
        memory.items = work();
        memory.wall = bench::seconds_since(start);
        memory.peak_kib = status_kib("VmHWM:");
        const bool sent = ::write(fds[1], &memory, sizeof memory) == static_cast<ssize_t>(sizeof memory);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    PeakMemory memory;
    const bool received = ::read(fds[0], &memory, sizeof memory) == static_cast<ssize_t>(sizeof memory);
    ::close(fds[0]);
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    require(received && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the measuring child");
    memory.maxrss_kib = usage.ru_maxrss;
    return memory;
}

// The peaks of one analysis and of its first stages, each alone: the text
// as read and decoded, then the parser's references (the text read again
// inside it), then the whole analysis (which also resolves and classifies
// every reference into a dependency).
struct MemoryStages {
    PeakMemory text, parser, analysis;
};

MemoryStages memory_stages(const fs::path& file, bool edl)
{
    namespace pf = tsvo::project_files;
    MemoryStages stages;
    stages.text = peak_memory_of([&] { return static_cast<long>(pf::read_project_text(file).size()); });
    stages.parser = peak_memory_of([&] {
        return static_cast<long>((edl ? pf::parse_edl(file) : pf::parse_xml_project(file)).size());
    });
    stages.analysis = peak_memory_of([&] { return static_cast<long>(pf::analyze_project_file(file, {}).dependencies.size()); });
    return stages;
}

// ---- section 1 ------------------------------------------------------------

struct ReferenceResult {
    std::string name;
    double analyse = 1e9, analyse_cpu = 0;
    bench::Timing grep{1e9, 0}, cat{1e9, 0};
    std::size_t dependencies = 0;
    MemoryStages memory;
    bool expression_ok = false;
    qsizetype grep_tokens = 0, scanner_tokens = 0;
};

// The peak memory is measured first, in a child forked before this
// process has analysed anything: the child starts as small as it can.
ReferenceResult measure_references(const std::string& name, const fs::path& file, const MemoryStages& memory,
                                   int runs)
{
    ReferenceResult result;
    result.name = name;
    result.memory = memory;
    warm(file);
    result.expression_ok = expression_matches_scanner(file, result.grep_tokens, result.scanner_tokens);
    // Through a pipe: GNU grep writing straight to /dev/null stops at its
    // first match, as if -q had been given.
    const std::string grep = grep_command(file) + " | cat > /dev/null";
    const std::string cat = "cat " + bench::quoted(file) + " > /dev/null";
    for (int run = 0; run < runs; ++run) {
        const double cpu_start = cpu_seconds();
        const auto start = bench::Clock::now();
        const tsvo::SmartProjectAnalysis analysis = tsvo::project_files::analyze_project_file(file, {});
        const double wall = bench::seconds_since(start);
        if (wall < result.analyse) {
            result.analyse = wall;
            result.analyse_cpu = cpu_seconds() - cpu_start;
        }
        result.dependencies = analysis.dependencies.size();
        const bench::Timing grep_run = bench::run_timed(grep);
        result.grep = grep_run.wall < result.grep.wall ? grep_run : result.grep;
        const bench::Timing cat_run = bench::run_timed(cat);
        result.cat = cat_run.wall < result.cat.wall ? cat_run : result.cat;
    }
    return result;
}

void references_section(const fs::path& folder, int runs)
{
    std::printf("\n== References: analyze_project_file(file, {}) vs grep -oE of the path-token expression (| cat > /dev/null) vs cat ==\n");
    std::printf("   two project files of %llu bytes, page cache warm; best of %d runs; wall (CPU) seconds\n",
                static_cast<unsigned long long>(PROJECT_FILE_BYTES), runs);
    std::printf("   expression (C.UTF-8): %s\n", token_expression().c_str());
    std::fflush(stdout);

    const fs::path xml = folder / "assign_bench_project.xml";
    const fs::path edl = folder / "assign_bench_reel1.edl";
    auto start = bench::Clock::now();
    write_xml_project(xml, PROJECT_FILE_BYTES);
    write_edl(edl, PROJECT_FILE_BYTES);
    std::printf("   generated in %.1f s\n", bench::seconds_since(start));

    std::vector<bench::Goal> goals;
    warm(xml);
    warm(edl);
    const MemoryStages xml_memory = memory_stages(xml, false);
    const MemoryStages edl_memory = memory_stages(edl, true);
    std::vector<ReferenceResult> results;
    results.push_back(measure_references("XML project", xml, xml_memory, runs));
    results.push_back(measure_references("EDL", edl, edl_memory, runs));
    std::printf("   %-12s %16s %16s %16s %11s %11s %9s\n", "file", "analyse s", "grep -oE|cat s", "cat s",
                "an./grep", "an./cat", "refs");
    for (const ReferenceResult& r : results) {
        std::printf("   %-12s %7.3f (%6.3f) %7.3f (%6.3f) %7.3f (%6.3f) %10.2fx %10.1fx %9zu\n", r.name.c_str(),
                    r.analyse, r.analyse_cpu, r.grep.wall, r.grep.cpu, r.cat.wall, r.cat.cpu, r.analyse / r.grep.wall,
                    r.analyse / r.cat.wall, r.dependencies);
    }
    std::printf("   expression check (grep's matches normalised == the scanner's tokens):\n");
    for (const ReferenceResult& r : results) {
        std::printf("     %-12s grep %lld distinct, scanner %lld distinct: %s\n", r.name.c_str(),
                    static_cast<long long>(r.grep_tokens), static_cast<long long>(r.scanner_tokens),
                    r.expression_ok ? "equal" : "DIFFERENT");
    }
    std::printf("   peak memory, each stage alone in a forked child (peak reset %s before it), against the %.1f MB "
                "read:\n",
                results.front().memory.analysis.reset ? "by clear_refs" : "NOT: clear_refs refused",
                static_cast<double>(PROJECT_FILE_BYTES) / 1e6);
    std::printf("     %-12s %-40s %8s %10s %10s %11s %9s %9s\n", "file", "stage", "wall s", "peak MB", "before MB",
                "maxrss MB", "peak/read", "found");
    for (const ReferenceResult& r : results) {
        const auto stage = [&](const char* what, const PeakMemory& m) {
            std::printf("     %-12s %-40s %8.3f %10.1f %10.1f %11.1f %8.2fx %9ld\n", r.name.c_str(), what, m.wall,
                        m.peak_kib * 1024.0 / 1e6, m.baseline_kib * 1024.0 / 1e6, m.maxrss_kib * 1024.0 / 1e6,
                        m.peak_kib * 1024.0 / static_cast<double>(PROJECT_FILE_BYTES), m.items);
        };
        stage("read_project_text (UTF-16 characters)", r.memory.text);
        stage(r.name == "EDL" ? "parse_edl (references)" : "parse_xml_project (references)", r.memory.parser);
        stage("analyze_project_file (dependencies)", r.memory.analysis);
    }
    for (const ReferenceResult& r : results) {
        goals.push_back({r.name + ": analyse / grep -oE", r.analyse / r.grep.wall, 2.0});
    }
    for (const ReferenceResult& r : results) {
        goals.push_back({r.name + ": peak memory / bytes read",
                         r.memory.analysis.peak_kib * 1024.0 / static_cast<double>(PROJECT_FILE_BYTES), 4.0});
    }
    bench::report_goals(goals);
    remove_and_sync(xml);
    remove_and_sync(edl);
}

// ---- section 2 ------------------------------------------------------------

struct CardShape {
    long small_files = 10'000;
    std::uint64_t small_size = 64u << 10;
    long large_files = 8;
    std::uint64_t large_size = 256ull << 20;

    std::uint64_t bytes() const
    {
        return static_cast<std::uint64_t>(small_files) * small_size + static_cast<std::uint64_t>(large_files) * large_size;
    }
    long files() const { return small_files + large_files; }
};

struct CardFile {
    fs::path path;
    std::uint64_t size = 0;
};

// The card as a camera and a sound recorder leave it: the clips in one
// folder, the small files (sound, stills, raw frames, subtitles) in
// folders of a thousand.
std::vector<CardFile> make_card(const fs::path& card, const CardShape& shape)
{
    std::vector<CardFile> files;
    const char* const extensions[] = {".wav", ".jpg", ".dng", ".srt"};
    for (long i = 0; i < shape.small_files; ++i) {
        char folder[32], name[64];
        std::snprintf(folder, sizeof folder, "BATCH%03ld", i / 1000);
        std::snprintf(name, sizeof name, "S%06ld%s", i, extensions[i % 4]);
        fs::create_directories(card / folder);
        files.push_back({card / folder / name, shape.small_size});
    }
    fs::create_directories(card / "CLIPS");
    for (long i = 0; i < shape.large_files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "A001C%03ld_250101_R1AB.mov", i + 1);
        files.push_back({card / "CLIPS" / name, shape.large_size});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        bench::write_random_file(files[i].path, files[i].size, 0xCA4D0000ull + i * 0x10001ull);
    }
    return files;
}

// Regular files under `folder`, the .tsvo folder left out.
long count_files(const fs::path& folder)
{
    long count = 0;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path().filename() == ".tsvo") {
            entry.disable_recursion_pending();
        } else if (entry->is_regular_file()) {
            ++count;
        }
    }
    return count;
}

// A plain durable copy of each of the first `count` files into `target`:
// read, written to a temporary of the target folder, fsync'ed, renamed into
// place (rsync --fsync's way), and with `sync_folder` the folder fsync'ed
// after every rename too. Returns the wall seconds.
double plain_durable_copies(const std::vector<CardFile>& files, long count, const fs::path& target, bool sync_folder)
{
    fs::create_directories(target);
    const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(folder >= 0, "open " + target.string());
    std::vector<char> buffer(1 << 20);
    const auto start = bench::Clock::now();
    for (long i = 0; i < count; ++i) {
        const fs::path& source = files[static_cast<std::size_t>(i)].path;
        const fs::path temporary = target / ("." + source.filename().string() + ".part");
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        require(in >= 0 && out >= 0, "open for a plain copy");
        for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
            require(::write(out, buffer.data(), static_cast<std::size_t>(got)) == got, "write");
        }
        require(::fsync(out) == 0, "fsync");
        ::close(in);
        ::close(out);
        require(::rename(temporary.c_str(), (target / source.filename()).c_str()) == 0, "rename");
        if (sync_folder) {
            require(::fsync(folder) == 0, "fsync of the folder");
        }
    }
    const double seconds = bench::seconds_since(start);
    ::close(folder);
    return seconds;
}

struct Services {
    tsvo::db::ProjectDatabaseFoundation foundation;
    tsvo::Project project;
    std::shared_ptr<tsvo::ProjectEventLog> events;
    std::shared_ptr<tsvo::HistoryService> history;
    std::unique_ptr<tsvo::SmartAssignService> assign;

    Services(const fs::path& root, const QString& name)
        : project(foundation.create(root, name))
    {
        const auto& connect = foundation.connection_factory();
        events = std::make_shared<tsvo::ProjectEventLog>(connect);
        history = std::make_shared<tsvo::HistoryService>(connect, std::make_shared<tsvo::SerialService>(connect));
        assign = std::make_unique<tsvo::SmartAssignService>(
            connect, std::make_shared<tsvo::IntelligenceService>(connect, events), history, events);
    }
};

// The device's current cost of making one new small file durable: the
// median of 9 rounds of create, write 4 KiB, fsync, close, in `folder`
// (each file removed after). It wanders widely on a shared machine, so
// it is printed beside every timed step.
double sync_latency_ms(const fs::path& folder)
{
    std::vector<double> samples;
    const std::vector<char> block(4096, 'x');
    for (int i = 0; i < 9; ++i) {
        const fs::path file = folder / (".sync-probe-" + std::to_string(i));
        const auto start = bench::Clock::now();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        require(fd >= 0 && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) &&
                    ::fsync(fd) == 0,
                "the sync probe");
        ::close(fd);
        samples.push_back(bench::seconds_since(start) * 1000);
        ::unlink(file.c_str());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// One preview and application of the card into a fresh project, and where
// the application's time went.
struct AssignRun {
    double preview_s = 1e9, preview_cpu = 0;
    double apply_s = 1e9, apply_cpu = 0;
    long long preview_commits = 0, apply_commits = 0;
    std::size_t item_commits = 0;
    double head_s = 0, small_s = 0, large_s = 0, tail_s = 0;
    long small_n = 0, large_n = 0;
    std::string tenths;
};

AssignRun assign_once(const fs::path& project_root, const fs::path& card, std::size_t card_files)
{
    AssignRun run;
    fs::create_directories(project_root);
    {
        Services services(project_root, QStringLiteral("Assign Bench"));
        // (a) the preview.
        ::sync();
        long long commits_before = sqlite_commits;
        double cpu_start = cpu_seconds();
        auto start = bench::Clock::now();
        const std::vector<tsvo::AssignProposal> proposals = services.assign->preview(services.project, {card});
        run.preview_s = bench::seconds_since(start);
        run.preview_cpu = cpu_seconds() - cpu_start;
        run.preview_commits = sqlite_commits - commits_before;
        const long copies =
            std::count_if(proposals.begin(), proposals.end(),
                          [](const tsvo::AssignProposal& p) { return p.action == QLatin1String("Copy"); });
        require(copies == static_cast<long>(card_files) && proposals.size() == card_files,
                "the preview proposes a Copy for every file of the card (" + std::to_string(copies) + " of " +
                    std::to_string(card_files) + ")");

        // (b) the application; when each file began, from the progress
        // callback, to see where the time went.
        std::vector<bench::Clock::time_point> began;
        std::vector<std::uint64_t> sizes;
        began.reserve(card_files);
        sizes.reserve(card_files);
        tsvo::AssignCallbacks callbacks;
        callbacks.progress = [&](std::size_t, std::size_t, const fs::path&, std::uint64_t bytes) {
            began.push_back(bench::Clock::now());
            sizes.push_back(bytes);
        };
        ::sync();
        commits_before = sqlite_commits;
        const long long history_before = history_commits;
        cpu_start = cpu_seconds();
        start = bench::Clock::now();
        services.assign->apply(services.project, proposals, callbacks);
        const auto apply_end = bench::Clock::now();
        run.apply_s = std::chrono::duration<double>(apply_end - start).count();
        run.apply_cpu = cpu_seconds() - cpu_start;
        run.apply_commits = sqlite_commits - commits_before;
        run.item_commits = static_cast<std::size_t>(history_commits - history_before);
        require(count_files(project_root) == static_cast<long>(card_files), "every file placed in the project");
        require(began.size() == card_files, "a progress call for every file");

        run.head_s = std::chrono::duration<double>(began.front() - start).count();
        std::vector<double> small_steps;
        for (std::size_t i = 0; i + 1 < began.size(); ++i) {
            const double step = std::chrono::duration<double>(began[i + 1] - began[i]).count();
            const bool large = sizes[i] >= (1u << 20);
            (large ? run.large_s : run.small_s) += step;
            ++(large ? run.large_n : run.small_n);
            if (!large) {
                small_steps.push_back(step);
            }
        }
        // The small files' mean time in each tenth of their run, in order: a
        // cost that grows with the files already placed shows as a slope.
        for (std::size_t tenth = 0; tenth < 10 && small_steps.size() >= 10; ++tenth) {
            const std::size_t from = small_steps.size() * tenth / 10;
            const std::size_t to = small_steps.size() * (tenth + 1) / 10;
            double sum = 0;
            for (std::size_t i = from; i < to; ++i) {
                sum += small_steps[i];
            }
            char text[32];
            std::snprintf(text, sizeof text, "%s%.0f", tenth == 0 ? "" : " ",
                          sum / static_cast<double>(to - from) * 1e6);
            run.tenths += text;
        }
        run.tail_s = std::chrono::duration<double>(apply_end - began.back()).count();
    }
    remove_and_sync(project_root);
    return run;
}

void apply_section(const fs::path& folder, CardShape shape, int rounds)
{
    std::printf("\n== Apply: Smart Assign preview and apply of a card folder vs rsync -a --fsync vs cp -r + sync ==\n");
    // The card and one copy of it at a time, with room to spare.
    const std::uint64_t margin = 1ull << 30;
    const std::uint64_t available = bench::free_bytes(folder);
    if (2 * shape.bytes() + margin > available) {
        const CardShape wanted = shape;
        while (2 * shape.bytes() + margin > available && shape.large_size > (16ull << 20)) {
            shape.large_size /= 2;
        }
        while (2 * shape.bytes() + margin > available && shape.large_files > 1) {
            --shape.large_files;
        }
        while (2 * shape.bytes() + margin > available && shape.small_files > 100) {
            shape.small_files /= 2;
        }
        std::printf("   NOTE: %.1f GB free under %s, too little for the card (%.1f GB) and a copy: shrunk from "
                    "%ld x %llu + %ld x %llu bytes\n",
                    available / 1e9, folder.c_str(), wanted.bytes() / 1e9, wanted.small_files,
                    static_cast<unsigned long long>(wanted.small_size), wanted.large_files,
                    static_cast<unsigned long long>(wanted.large_size));
        require(2 * shape.bytes() + margin <= available, "room for even a small card");
    }
    std::printf("   card: %ld files of %llu bytes and %ld of %llu bytes, %.2f GB of pseudo-random content,\n"
                "   outside the project, same file system, page cache warm; `sync` before each timed step\n",
                shape.small_files, static_cast<unsigned long long>(shape.small_size), shape.large_files,
                static_cast<unsigned long long>(shape.large_size), shape.bytes() / 1e9);
    std::fflush(stdout);

    const fs::path card = folder / "CARD_A001";
    auto start = bench::Clock::now();
    const std::vector<CardFile> card_files = make_card(card, shape);
    ::sync();
    std::printf("   card written and synced in %.1f s\n", bench::seconds_since(start));
    warm(card);
    const double files = static_cast<double>(card_files.size());
    std::printf("   load average before the timed steps: %s\n", load_average().c_str());

    // Rounds of (a)+(b), (c) and (d) in turn, the best of each kept: the
    // device's sync latency wanders with whatever else the machine writes.
    AssignRun best;
    bench::Timing rsync{1e9, 0}, cp{1e9, 0};
    std::vector<double> round_ratios;
    for (int round = 0; round < rounds; ++round) {
        const double apply_latency = sync_latency_ms(folder);
        const AssignRun run = assign_once(folder / ("project_" + std::to_string(round + 1)), card, card_files.size());
        best = run.apply_s < best.apply_s ? run : best;

        const fs::path rsync_target = folder / "rsync_dest";
        const double rsync_latency = sync_latency_ms(folder);
        ::sync();
        const bench::Timing rsync_run = bench::run_timed("rsync -a --fsync " + bench::quoted(card.string() + "/") +
                                                         " " + bench::quoted(rsync_target.string() + "/"));
        require(count_files(rsync_target) == static_cast<long>(card_files.size()), "rsync copied every file");
        remove_and_sync(rsync_target);
        rsync = rsync_run.wall < rsync.wall ? rsync_run : rsync;

        const fs::path cp_target = folder / "cp_dest";
        const double cp_latency = sync_latency_ms(folder);
        ::sync();
        const bench::Timing cp_run =
            bench::run_timed("cp -r " + bench::quoted(card) + " " + bench::quoted(cp_target) + " && sync");
        require(count_files(cp_target) == static_cast<long>(card_files.size()), "cp copied every file");
        remove_and_sync(cp_target);
        cp = cp_run.wall < cp.wall ? cp_run : cp;
        round_ratios.push_back(run.apply_s / rsync_run.wall);
        std::printf("   round %d: preview %.3f s, apply %.3f s, rsync %.3f s, cp+sync %.3f s; apply/rsync %.2fx; "
                    "new-file sync latency before apply/rsync/cp: %.2f/%.2f/%.2f ms\n",
                    round + 1, run.preview_s, run.apply_s, rsync_run.wall, cp_run.wall, round_ratios.back(),
                    apply_latency, rsync_latency, cp_latency);
        std::fflush(stdout);
    }
    const double preview_s = best.preview_s, preview_cpu = best.preview_cpu;
    const double apply_s = best.apply_s, apply_cpu = best.apply_cpu;
    const long long preview_commits = best.preview_commits, apply_commits = best.apply_commits;
    const std::size_t item_commits = best.item_commits;
    const double head_s = best.head_s, small_s = best.small_s, large_s = best.large_s, tail_s = best.tail_s;
    const long small_n = best.small_n, large_n = best.large_n;
    const std::string& tenths = best.tenths;

    // The copy engine alone, on a sample of the same files.
    const fs::path engine_target = folder / "engine_dest";
    fs::create_directories(engine_target);
    const long small_sample = std::min<long>(shape.small_files, 1000);
    const double engine_latency = sync_latency_ms(folder);
    ::sync();
    start = bench::Clock::now();
    for (long i = 0; i < small_sample; ++i) {
        tsvo::copy_file_exclusive(card_files[static_cast<std::size_t>(i)].path,
                                  engine_target / card_files[static_cast<std::size_t>(i)].path.filename());
    }
    const double engine_small_s = bench::seconds_since(start);
    double engine_large_s = 0;
    if (shape.large_files > 0) {
        ::sync();
        start = bench::Clock::now();
        tsvo::copy_file_exclusive(card_files.back().path, engine_target / card_files.back().path.filename());
        engine_large_s = bench::seconds_since(start);
    }
    remove_and_sync(engine_target);
    // The durable-write patterns alone, on the same sample, each twice in
    // turn since the device's sync latency wanders with whatever else the
    // machine writes.
    double plain_s = 0, plain_folder_s = 0;
    const double plain_latency = sync_latency_ms(folder);
    for (int round = 0; round < 2; ++round) {
        ::sync();
        plain_s += plain_durable_copies(card_files, small_sample, folder / "plain_dest", false);
        remove_and_sync(folder / "plain_dest");
        plain_folder_s += plain_durable_copies(card_files, small_sample, folder / "plain_dest", true);
        remove_and_sync(folder / "plain_dest");
    }
    plain_s /= 2;
    plain_folder_s /= 2;
    std::printf("   load average after the timed steps: %s\n", load_average().c_str());

    std::printf("   best of %d round(s); the preview, the commits and where the time went are those of the round\n"
                "   with the fastest apply; cpu s: this process for (a) and (b), the programs started for (c) and (d)\n",
                rounds);
    std::printf("   %-44s %9s %9s %12s\n", "step", "wall s", "cpu s", "MB/s");
    const double mb = shape.bytes() / 1e6;
    const auto row = [&](const char* what, double wall, double cpu, bool rate) {
        if (rate) {
            std::printf("   %-44s %9.3f %9.3f %12.1f\n", what, wall, cpu, mb / wall);
        } else {
            std::printf("   %-44s %9.3f %9.3f %12s\n", what, wall, cpu, "");
        }
    };
    row("(a) preview of the card folder", preview_s, preview_cpu, false);
    row("(b) apply of the preview (every file a Copy)", apply_s, apply_cpu, true);
    row("(c) rsync -a --fsync CARD/ DEST/", rsync.wall, rsync.cpu, true);
    row("(d) cp -r CARD DEST2 && sync", cp.wall, cp.cpu, true);
    std::printf("   preview: %.1f us per file (%ld files)\n", preview_s / files * 1e6, static_cast<long>(files));
    std::printf("   ratios: apply/rsync %.2fx   apply/cp %.2fx   rsync/cp %.2fx   (apply/rsync within each round:",
                apply_s / rsync.wall, apply_s / cp.wall, rsync.wall / cp.wall);
    for (const double ratio : round_ratios) {
        std::printf(" %.2fx", ratio);
    }
    std::printf(")\n");
    std::printf("   history: %zu history.db commits for %ld files = %.4f commits per file\n", item_commits,
                static_cast<long>(files), static_cast<double>(item_commits) / files);
    std::printf("   SQLite commits of this process: preview %lld, apply %lld (%.4f per file)\n", preview_commits,
                apply_commits, static_cast<double>(apply_commits) / files);
    std::printf("   where the apply's time went (from its progress callbacks):\n");
    std::printf("     before the first file (lock, history begin)       %9.3f s\n", head_s);
    std::printf("     %6ld small files (each up to the next file)        %9.3f s  %8.1f us/file\n", small_n, small_s,
                small_n > 0 ? small_s / static_cast<double>(small_n) * 1e6 : 0.0);
    std::printf("     %6ld large files (each up to the next file)        %9.3f s  %8.1f MB/s\n", large_n, large_s,
                large_s > 0 ? static_cast<double>(large_n) * shape.large_size / 1e6 / large_s : 0.0);
    std::printf("       small files, us/file in each tenth of their run: %s\n", tenths.c_str());
    std::printf("     the last file and the closing writes              %9.3f s\n", tail_s);
    std::printf("   the copy engine alone (copy_file_exclusive: digest, synced temporary, no-replace publish,\n"
                "   folder sync), on a sample (new-file sync latency before: %.2f ms):\n",
                engine_latency);
    std::printf("     %6ld small files  %9.3f s  %8.1f us/file  (x %ld files = %.3f s computed)\n", small_sample,
                engine_small_s, engine_small_s / static_cast<double>(small_sample) * 1e6, shape.small_files,
                engine_small_s / static_cast<double>(small_sample) * static_cast<double>(shape.small_files));
    if (shape.large_files > 0) {
        std::printf("     %6d large file   %9.3f s  %8.1f MB/s     (x %ld files = %.3f s computed)\n", 1,
                    engine_large_s, shape.large_size / 1e6 / engine_large_s, shape.large_files,
                    engine_large_s * static_cast<double>(shape.large_files));
    }
    std::printf("   plain durable copies of the same small-file sample (mean of 2 rounds, interleaved; new-file sync\n"
                "   latency before: %.2f ms):\n",
                plain_latency);
    std::printf("     %6ld files: write, fsync, rename (rsync --fsync's pattern)     %9.3f s  %8.1f us/file\n",
                small_sample, plain_s, plain_s / static_cast<double>(small_sample) * 1e6);
    std::printf("     %6ld files: the same and fsync of the folder (the engine's)    %9.3f s  %8.1f us/file\n",
                small_sample, plain_folder_s, plain_folder_s / static_cast<double>(small_sample) * 1e6);
    bench::report_goals({{"apply / rsync -a --fsync", apply_s / rsync.wall, 1.0}});
    remove_and_sync(card);
}

} // namespace

int main(int argc, char** argv)
{
    fs::path parent = "/tmp";
    CardShape shape;
    int runs = 3;
    int rounds = 2;
    bool small = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--small") {
            small = true;
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (!argument.empty() && argument.front() != '-') {
            parent = argument;
        } else {
            std::fprintf(stderr, "usage: assign_bench [--small] [--runs N] [--rounds M] [--dir PARENT | PARENT]\n");
            return 2;
        }
    }
    if (small) {
        shape.small_files = 1000;
        shape.large_files = 2;
        shape.large_size = 64ull << 20;
    }
    if (std::system("command -v rsync > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "rsync is not installed (scripts/install-deps installs it)\n");
        return 1;
    }
    // Before the first connection opens: every one is counted.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch_connection));

    work_folder = fs::canonical(bench::make_work_folder(parent, "tsvo-assign-bench"));
    std::atexit(remove_work_folder);
    std::printf("assign_bench: Smart Assign against grep, cat, rsync and cp on the same data; work folder %s\n",
                work_folder.c_str());
    std::printf("load average at start: %s\n", load_average().c_str());

    references_section(work_folder, runs);
    apply_section(work_folder, shape, rounds);

    remove_work_folder();
    return 0;
}
