// Measures `tsvo hash` against the programs an operator would otherwise
// run, `openssl dgst -sha256` and `sha256sum`, on the same data in one run
// with a warm page cache:
//
//   one large file of pseudo-random data (2 GiB; 256 MiB with --quick),
//   named to each program directly, and
//   many small files (20,000 of 32 KiB; 2,000 with --quick), the same
//   NUL-separated list fed to each program through `xargs -0`, so each
//   program starts as many times as the others.
//
// Every command runs once untimed (which also brings its data into the
// page cache), then --runs times (default 3); the best wall time is
// reported with the CPU time of that run (user + system of the programs
// started; above the wall time when they use several threads), the
// throughput and the ratios to the two peers, then the goals: the large
// file within 1.10x of openssl and at least 3x faster than sha256sum, the
// small files at or ahead of openssl. tsvo's output for the small files is
// checked against sha256sum's, line for line.
//
// The data goes into a folder made under --dir PARENT (default /var/tmp)
// and is removed at the end. The tsvo measured is the one built beside this
// program; its application state goes into that folder too.
//
// Usage: hash_bench [--quick] [--dir PARENT] [--runs N]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

struct Peer {
    const char* name;
    std::string program;   // the command line up to the files
};

struct Measured {
    const char* name;
    bench::Timing best;
};

std::vector<Measured> measure(const std::vector<Peer>& peers, const std::string& files, int runs)
{
    std::vector<Measured> results;
    for (const Peer& peer : peers) {
        const std::string command = peer.program + " " + files + " > /dev/null";
        bench::run_timed(command);   // warm-up
        results.push_back({peer.name, bench::best_of(runs, command, [] {})});
    }
    return results;
}

// Prints the table of one data set and returns tsvo's ratios to openssl
// and sha256sum (time over time).
std::pair<double, double> report(const char* title, const std::vector<Measured>& results, double bytes)
{
    const double tsvo = results[0].best.wall;
    const double openssl = results[1].best.wall;
    const double sha256sum = results[2].best.wall;
    std::printf("\n%s\n", title);
    std::printf("  %-14s %9s %9s %8s %12s %14s\n", "command", "wall s", "cpu s", "GB/s", "tsvo/this", "this/tsvo");
    for (const Measured& m : results) {
        std::printf("  %-14s %9.3f %9.3f %8.2f %11.2fx %13.2fx\n", m.name, m.best.wall, m.best.cpu,
                    bytes / m.best.wall / 1e9, tsvo / m.best.wall, m.best.wall / tsvo);
    }
    std::fflush(stdout);
    return {tsvo / openssl, sha256sum / tsvo};
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t large_size = 2ull << 30;
    int small_count = 20'000;
    const std::uint64_t small_size = 32 * 1024;
    std::filesystem::path parent = "/var/tmp";
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            large_size = 256ull << 20;
            small_count = 2'000;
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: hash_bench [--quick] [--dir PARENT] [--runs N]\n");
            return 2;
        }
    }
    const std::filesystem::path tsvo = bench::tsvo_program();
    if (!std::filesystem::exists(tsvo)) {
        std::fprintf(stderr, "%s not found: build the tsvo target first\n", tsvo.c_str());
        return 1;
    }
    for (const char* peer : {"openssl", "sha256sum", "xargs"}) {
        if (std::system((std::string("command -v ") + peer + " > /dev/null").c_str()) != 0) {
            std::fprintf(stderr, "%s is not installed (scripts/install-deps installs it)\n", peer);
            return 1;
        }
    }
    const std::uint64_t needed = large_size + small_count * (small_size + 4096) + (64ull << 20);
    if (bench::free_bytes(parent) < needed) {
        std::fprintf(stderr, "not enough free space under %s: %llu MiB needed\n", parent.c_str(),
                     static_cast<unsigned long long>(needed >> 20));
        return 1;
    }

    const std::filesystem::path root = bench::make_work_folder(parent, "tsvo-hash-bench");
    ::setenv("TESSIVAR_FILE_VEXO_DATA_ROOT", (root / "state").c_str(), 1);
    auto start = bench::Clock::now();
    const std::filesystem::path large = root / "large.bin";
    bench::write_random_file(large, large_size, 1);
    std::filesystem::create_directory(root / "small");
    std::ofstream list(root / "small.list", std::ios::binary);
    for (int i = 0; i < small_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip_%06d.bin", i);
        const std::filesystem::path path = root / "small" / name;
        bench::write_random_file(path, small_size, 1000 + static_cast<std::uint64_t>(i));
        list << path.string() << '\0';
    }
    list.close();
    std::printf("hash_bench: tsvo hash vs openssl dgst -sha256 vs sha256sum, warm cache, best of %d; "
                "data under %s (made in %.1f s)\n",
                runs, root.c_str(), bench::seconds_since(start));

    const std::vector<Peer> peers = {
        {"tsvo hash", bench::quoted(tsvo) + " hash"},
        {"openssl dgst", "openssl dgst -sha256"},
        {"sha256sum", "sha256sum"},
    };
    std::vector<Peer> through_xargs;
    for (const Peer& peer : peers) {
        through_xargs.push_back({peer.name, "xargs -0 " + peer.program});
    }

    const auto [large_vs_openssl, sha256sum_vs_large] =
        report(("one file of " + std::to_string(large_size >> 20) + " MiB").c_str(),
               measure(peers, bench::quoted(large), runs), static_cast<double>(large_size));
    const auto [small_vs_openssl, sha256sum_vs_small] =
        report((std::to_string(small_count) + " files of 32 KiB, through xargs -0").c_str(),
               measure(through_xargs, "< " + bench::quoted(root / "small.list"), runs),
               static_cast<double>(small_count) * small_size);

    // The same lines as sha256sum, in the same order.
    const std::string compare = "cd " + bench::quoted(root) + " && xargs -0 " + bench::quoted(tsvo)
                                + " hash < small.list > tsvo.out && xargs -0 sha256sum < small.list > sha256sum.out"
                                + " && cmp -s tsvo.out sha256sum.out";
    const bool same_output = std::system(compare.c_str()) == 0;
    std::printf("\n  output of the small files identical to sha256sum's: %s\n", same_output ? "yes" : "NO");

    bench::report_goals({
        {"large file: tsvo / openssl", large_vs_openssl, 1.10},
        {"large file: sha256sum / tsvo", sha256sum_vs_large, 3.0, false},
        {"small files: tsvo / openssl", small_vs_openssl, 1.0},
        {"small files: sha256sum / tsvo (no goal, for reference)", sha256sum_vs_small, 0.0, false},
    });

    start = bench::Clock::now();
    std::filesystem::remove_all(root);
    std::printf("  (data removed in %.1f s)\n", bench::seconds_since(start));
    return same_output ? 0 : 1;
}
