// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/source_device.h"

#include <algorithm>
#include <cstddef>

#include "app/utils/fs/file_tree.h"

namespace tarvelo::source_device {

SourceDevice::SourceDevice(const file_tree::OpenedFile& file) : file_(file) {
    // Unbuffered: the position that readData reads at is then the device's own, and Qt keeps no copy of its own.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SourceDevice::~SourceDevice() = default;

qint64 SourceDevice::size() const {
    return static_cast<qint64>(file_.status().size);
}

// Never past the size that the file had when it was opened: what lies beyond is a change, which the file's own
// check finds once the reading is over.
qint64 SourceDevice::readData(char* data, qint64 most) {
    const qint64 length = std::min(most, size() - pos());
    if (length <= 0) {
        return 0;
    }
    return file_.read_at(static_cast<std::uintmax_t>(pos()), data, static_cast<std::size_t>(length)) ? length : -1;
}

qint64 SourceDevice::writeData(const char*, qint64) {
    return -1;
}

}  // namespace tarvelo::source_device
