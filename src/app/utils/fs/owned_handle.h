// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace tarvelo {

/// Something the system opened that closes itself: `Traits` gives its type (`Value`), the value that holds
/// nothing (`none()`) and how it is closed (`close`). Moves, never copies.
template <typename Traits>
class OwnedHandle {
public:
    using Value = typename Traits::Value;

    OwnedHandle() = default;
    explicit OwnedHandle(Value value) : value_(value) {}
    OwnedHandle(OwnedHandle&& other) noexcept : value_(std::exchange(other.value_, Traits::none())) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (valid()) {
            Traits::close(value_);
        }
    }

    /// The value held, or `none()`.
    Value get() const { return value_; }
    /// Hands the value over; this one then holds nothing.
    Value release() { return std::exchange(value_, Traits::none()); }
    bool valid() const { return value_ != Traits::none(); }
    explicit operator bool() const { return valid(); }

private:
    Value value_ = Traits::none();
};

}  // namespace tarvelo
