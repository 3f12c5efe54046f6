#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "utilities/verified_files.hpp"

namespace tsvo {

// The work behind verified_files: a file read block by block to its end,
// every block digested, and optionally written to an output file and read
// back from that file's storage as soon as it is written there.
//
// Overlapped, the stages run on threads of their own, a few blocks apart:
// the calling thread reads (and writes) while one thread digests what was
// read; reading back, one thread waits for each written block to be on
// the device (sync_file_range), drops it from the page cache and reads it
// back from the device, and another digests what it read. Reading back
// therefore overlaps writing instead of following it. Otherwise everything
// runs on the calling thread, block after block, which suits small files
// best.

struct BlockFiles {
    int input = -1;                      // read from its current offset to its end
    std::filesystem::path input_path;    // named by read failures
    int output = -1;                     // gets every block; -1: digest only
    // A read-only descriptor of the output for reading back, best opened
    // with O_DIRECT so reads bypass the page cache; -1: no reading back.
    int stored = -1;
    std::filesystem::path output_path;   // named by write and read-back failures
};

struct BlockResults {
    std::string sha256;   // of what was read from the input
    std::uint64_t size = 0;
    // Of what was read back from storage where each block was written;
    // empty without `stored`. Bytes beyond those written are not read: the
    // output's size tells about them.
    std::string stored_sha256;
    std::uint64_t stored_size = 0;
};

// Runs the stages. Progress (bytes read so far, `total`) is reported after
// every block from the calling thread, cancel asked before every block;
// both from options. Throws what the first failing stage threw
// (OsError naming the file concerned, OperationCancelled), after every
// stage has stopped.
BlockResults run_blocks(const BlockFiles& files, std::size_t block_size, std::uint64_t total,
                        const CopyOptions& options, bool overlapped);

} // namespace tsvo
