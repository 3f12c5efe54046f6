#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include "services/recovery/positional_source.hpp"
#include "services/recovery/scan_context.hpp"
#include "services/recovery/signature_carver.hpp"

namespace tsvo {
class StorageDeviceService;
}

namespace tsvo::recovery {

// Opens a disk image or device for reading; FileSource unless a test
// needs a refusal.
using SourceOpener = std::function<std::unique_ptr<PositionalSource>(const std::filesystem::path&)>;

// The candidate of one carved item (named after its offset, placed under
// "Recovered/{EXT}/"); `source_text` is the image's path as text, made once
// and shared by all of a scan's candidates.
RecoveryCandidate carved_candidate(const CarvedItem& item, const QString& source_text, const ScanContext& context);

// Carves the image or device at `source` from start to end. Its size is
// what the file system reports, or for a device what `devices` reports;
// without a size, or when reading is refused, the scan fails with
// UnsafeFileOperationError and a message for the operator.
StrategyOutcome carve_media(const std::filesystem::path& source, const struct stat& status,
                            const StorageDeviceService& devices, const ScanContext& context,
                            const CarveLimits& limits = {}, const SourceOpener& open = {});

} // namespace tsvo::recovery
