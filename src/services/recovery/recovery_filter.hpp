#pragma once

#include <string>

#include "core/records/recovery_records.hpp"

namespace tsvo::recovery {

// Whether the candidate holds every test of the filter that is set (an
// empty text counts as not set). Text tests ignore case; size bounds are
// inclusive; a date bound keeps only candidates with a deletion time whose
// UTC calendar date lies within the bounds.
bool passes_filter(const RecoveryFilter& filter, const RecoveryCandidate& candidate);

// The filter's ten fields as a JSON object, keys sorted, unset ones null.
std::string filter_json(const RecoveryFilter& filter);

} // namespace tsvo::recovery
