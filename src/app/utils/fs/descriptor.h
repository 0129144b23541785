// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <unistd.h>

#include "app/utils/fs/owned_handle.h"

namespace tarvelo {

struct DescriptorTraits {
    using Value = int;
    static constexpr Value none() { return -1; }
    static void close(Value descriptor) { ::close(descriptor); }
};

/// An open POSIX descriptor that closes itself. Moves, never copies.
using Descriptor = OwnedHandle<DescriptorTraits>;

/// The descriptor that the opaque native value of an open folder or file holds on POSIX systems.
inline int descriptor_of(std::intptr_t native) {
    return static_cast<int>(native);
}

}  // namespace tarvelo
