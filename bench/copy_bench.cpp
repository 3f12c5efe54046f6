// Measures `tsvo copy` (copy through a synced temporary, publish, read the
// target back from storage and compare digests) against what an operator
// would otherwise script, on the same file of pseudo-random data (2 GiB;
// 256 MiB with --quick) in one run:
//
//   pair         cp --reflink=never SRC DST && sha256sum SRC DST
//                (no sync; both digests come from the page cache)
//   pair + sync  cp --reflink=never SRC DST && sync DST && sha256sum SRC DST
//                (the copy on storage, but read back from memory)
//   dd floor     dd if=SRC of=DST bs=4M conv=fsync
//                (copy and sync alone, no digest: what any verified copy
//                must at least cost)
//
// The source is in the page cache (read once before), the target on the
// same file system. Between runs the target is removed and everything
// synced, untimed, so no run pays for the one before. Each command runs
// --runs times (default 3) and the best wall time is reported with the CPU
// time of that run (user + system of the programs started) and the ratios,
// then the goals: faster than the pair (aim 0.6x or less) and within 1.5x
// of the dd floor. Every tsvo copy's printed digest is checked against the
// source's.
//
// The data goes into a folder made under --dir PARENT (default /var/tmp)
// and is removed at the end. The tsvo measured is the one built beside this
// program; its application state goes into that folder too.
//
// Usage: copy_bench [--quick] [--dir PARENT] [--runs N]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

struct Measured {
    const char* name;
    bench::Timing best;
};

std::string first_word_of_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t size = 2ull << 30;
    std::filesystem::path parent = "/var/tmp";
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            size = 256ull << 20;
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: copy_bench [--quick] [--dir PARENT] [--runs N]\n");
            return 2;
        }
    }
    const std::filesystem::path tsvo = bench::tsvo_program();
    if (!std::filesystem::exists(tsvo)) {
        std::fprintf(stderr, "%s not found: build the tsvo target first\n", tsvo.c_str());
        return 1;
    }
    if (bench::free_bytes(parent) < 2 * size + (64ull << 20)) {
        std::fprintf(stderr, "not enough free space under %s: %llu MiB needed\n", parent.c_str(),
                     static_cast<unsigned long long>((2 * size >> 20) + 64));
        return 1;
    }

    const std::filesystem::path root = bench::make_work_folder(parent, "tsvo-copy-bench");
    ::setenv("TESSIVAR_FILE_VEXO_DATA_ROOT", (root / "state").c_str(), 1);
    const std::filesystem::path source = root / "A001C003.mov";
    const std::filesystem::path target = root / "copy" / "A001C003.mov";
    auto start = bench::Clock::now();
    bench::write_random_file(source, size, 7);
    std::filesystem::create_directory(root / "copy");
    bench::run_timed("sync");
    bench::run_timed("sha256sum " + bench::quoted(source) + " > " + bench::quoted(root / "source.sha256"));
    const std::string source_sha256 = first_word_of_file(root / "source.sha256");
    std::printf("copy_bench: tsvo copy vs cp + sha256sum vs dd conv=fsync, %llu MiB, source in the page cache, "
                "best of %d; data under %s (made in %.1f s)\n",
                static_cast<unsigned long long>(size >> 20), runs, root.c_str(), bench::seconds_since(start));

    const std::string src = bench::quoted(source);
    const std::string dst = bench::quoted(target);
    const auto clean = [&] {
        std::filesystem::remove(target);
        ::sync();
    };
    bench::run_timed(bench::quoted(tsvo) + " --help > /dev/null");   // the program itself in the cache

    bool digests_match = true;
    std::vector<Measured> results;
    results.push_back({"tsvo copy", bench::best_of(runs, bench::quoted(tsvo) + " copy " + src + " " + dst + " > "
                                                             + bench::quoted(root / "tsvo.out"),
                                                   [&] {
                                                       clean();
                                                   })});
    digests_match = first_word_of_file(root / "tsvo.out") == source_sha256;
    results.push_back({"pair", bench::best_of(runs,
                                              "cp --reflink=never " + src + " " + dst + " && sha256sum " + src + " "
                                                  + dst + " > /dev/null",
                                              clean)});
    results.push_back({"pair + sync", bench::best_of(runs,
                                                     "cp --reflink=never " + src + " " + dst + " && sync " + dst
                                                         + " && sha256sum " + src + " " + dst + " > /dev/null",
                                                     clean)});
    results.push_back({"dd floor", bench::best_of(runs,
                                                  "dd if=" + source.string() + " of=" + target.string()
                                                      + " bs=4M conv=fsync status=none",
                                                  clean)});
    clean();

    const double tsvo_s = results[0].best.wall;
    std::printf("\n  %-12s %9s %9s %8s %12s\n", "command", "wall s", "cpu s", "GB/s", "tsvo/this");
    for (const Measured& m : results) {
        std::printf("  %-12s %9.3f %9.3f %8.2f %11.2fx\n", m.name, m.best.wall, m.best.cpu,
                    static_cast<double>(size) / m.best.wall / 1e9, tsvo_s / m.best.wall);
    }
    std::printf("\n  digest printed by tsvo copy equal to the source's: %s\n", digests_match ? "yes" : "NO");
    bench::report_goals({
        {"tsvo copy / pair: faster", tsvo_s / results[1].best.wall, 1.0},
        {"tsvo copy / pair: the aim", tsvo_s / results[1].best.wall, 0.6},
        {"tsvo copy / pair + sync", tsvo_s / results[2].best.wall, 1.0},
        {"tsvo copy / dd floor", tsvo_s / results[3].best.wall, 1.5},
    });

    start = bench::Clock::now();
    std::filesystem::remove_all(root);
    std::printf("  (data removed in %.1f s)\n", bench::seconds_since(start));
    return digests_match ? 0 : 1;
}
