// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>

namespace tarvelo::file_tree {
class OpenedFile;
}

// A source file held open, as a device that Qt's readers and the engine's checks read from: each device has a
// position of its own over the one open file, so that a reader and a count of its frames can both start from the
// first byte, and nothing of the file is kept in memory beyond Qt's own read buffer.
namespace tarvelo::source_device {

/// A read-only, seekable device over an open file, which must outlive it; opened already.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(const file_tree::OpenedFile& file);
    ~SourceDevice() override;

    /// Not sequential: the readers seek back to the start.
    bool isSequential() const override { return false; }
    /// The file's size as it was opened.
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    const file_tree::OpenedFile& file_;
};

}  // namespace tarvelo::source_device
