// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <utility>

#include <unistd.h>

namespace tarvelo {

/// An open POSIX descriptor that closes itself. Moves, never copies.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }

    /// The descriptor, or -1.
    int get() const { return descriptor_; }
    /// Hands the descriptor over; this one then holds none.
    int release() { return std::exchange(descriptor_, -1); }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

/// The descriptor that the opaque native value of an open folder or file holds on POSIX systems.
inline int descriptor_of(std::intptr_t native) {
    return static_cast<int>(native);
}

}  // namespace tarvelo
