#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QStringList>

namespace tsvo::clone {

enum class VerificationMethod { Size, Checksum, Timestamp, Binary };

// The selected methods in the order they run (size, checksum, timestamp,
// binary), whatever order and letter case they were given in; "hash"
// stands for "checksum". Unknown names are passed over.
std::vector<VerificationMethod> verification_plan(const QStringList& methods);

// Checks a copy against its source with each method of the plan, in
// order; the first that fails throws OsError EIO with its message ("Clone
// size verification failed.", "Clone hash verification failed.", "Clone
// timestamp verification failed.", "Clone binary comparison failed.")
// naming the copy. `copy_sha256` is the digest the copy returned; the
// checksum method reads the copy back and compares with it.
void verify_copy(const std::filesystem::path& source, const std::filesystem::path& copy,
                 const std::string& copy_sha256, const std::vector<VerificationMethod>& plan);

} // namespace tsvo::clone
