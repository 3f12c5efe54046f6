#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utilities/byte_meter.hpp"
#include "services/clone/clone_folder_changes.hpp"
#include "services/clone/clone_walk.hpp"

namespace tsvo::clone {

// The SHA-256 of a source file and, when the clone holds a regular file
// at the same path (in real folders), of that file.
struct PairedDigests {
    std::string source;
    std::optional<std::string> clone;
};

// Digests the source files of an advanced run, and the clone's files at
// the same paths, a few files ahead of the run on threads of their own,
// so that reading and hashing overlap from file to file. Only reads.
class DigestAhead {
public:
    DigestAhead(const std::filesystem::path& source_root, const CloneFolderChanges& clone,
                const std::vector<SourceFile>& files, ByteMeter& meter);
    ~DigestAhead();
    DigestAhead(const DigestAhead&) = delete;
    DigestAhead& operator=(const DigestAhead&) = delete;

    // The digests of file `index`, taken in order from 0; rethrows what
    // digesting it threw (a source that cannot be read).
    PairedDigests take(std::size_t index);

private:
    struct Slot {
        bool ready = false;
        PairedDigests digests;
        std::exception_ptr error;
    };

    void work();
    PairedDigests digest(std::size_t index) const;

    const std::filesystem::path& source_root_;
    const CloneFolderChanges& clone_;
    const std::vector<SourceFile>& files_;
    ByteMeter& meter_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;    // next file a worker takes
    std::size_t taken_ = 0;   // files the run has taken
    bool stopping_ = false;
    std::atomic<bool> abandoned_{false};   // ends a digest in progress at the next block
    std::vector<std::thread> threads_;
};

} // namespace tsvo::clone
