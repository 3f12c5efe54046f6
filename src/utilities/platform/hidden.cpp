#include "utilities/platform/hidden.hpp"

namespace tsvo {

// On this platform the leading dot of ".tsvo" already hides the directory,
// so there is nothing to set.
void mark_hidden(const std::filesystem::path& /*path*/) {}

} // namespace tsvo
