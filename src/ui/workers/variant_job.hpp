#pragma once

#include <type_traits>
#include <utility>

#include <QVariant>

namespace tsvo::ui {

// Calls `function` with `arguments` and returns its result as a QVariant:
// an invalid QVariant for a void function, the value itself for a QVariant,
// QVariant::fromValue otherwise.
template <class Function, class... Arguments>
QVariant invoke_as_variant(Function& function, Arguments&&... arguments)
{
    using Result = std::invoke_result_t<Function&, Arguments...>;
    if constexpr (std::is_void_v<Result>) {
        function(std::forward<Arguments>(arguments)...);
        return {};
    } else if constexpr (std::is_same_v<std::decay_t<Result>, QVariant>) {
        return function(std::forward<Arguments>(arguments)...);
    } else {
        return QVariant::fromValue(function(std::forward<Arguments>(arguments)...));
    }
}

} // namespace tsvo::ui
