#pragma once
// The number of members of an aggregate, for the checks that every member
// of a struct stands in the one list of its members.
#include <cstddef>
#include <utility>

namespace emass {
namespace detail {
// Converts to any member type.
struct AnyMember {
    template <class T>
    constexpr operator T() const;
};
template <class T, std::size_t N>
constexpr bool aggregateTakes() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return requires { T{(static_cast<void>(I), AnyMember{})...}; };
    }(std::make_index_sequence<N>{});
}
}  // namespace detail

// The members of aggregate T (without base classes or array members): the
// most initialisers it takes.
template <class T, std::size_t N = 0>
constexpr std::size_t aggregateMemberCount() {
    if constexpr (!detail::aggregateTakes<T, N + 1>()) {
        return N;
    } else {
        return aggregateMemberCount<T, N + 1>();
    }
}

}  // namespace emass
