#pragma once

#include <utility>

namespace kit::detail {

/// Run-time state that a copied component (a clone of a character) must not share with its
/// original: a copy starts from the default value.
template <class T>
class FreshOnCopy {
public:
    FreshOnCopy() = default;
    FreshOnCopy(const FreshOnCopy& /*other*/) {}
    FreshOnCopy& operator=(const FreshOnCopy& /*other*/) {
        value = T{};
        return *this;
    }
    FreshOnCopy(FreshOnCopy&&) noexcept = default;
    FreshOnCopy& operator=(FreshOnCopy&&) noexcept = default;
    ~FreshOnCopy() = default;

    T value{};
};

}  // namespace kit::detail
