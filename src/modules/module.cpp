#include "modules/module.hpp"

namespace tsvo {

Module::~Module() = default;

} // namespace tsvo
