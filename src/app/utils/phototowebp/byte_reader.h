// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Bounds-checked reads from untrusted bytes, for the engine's parsers of picture files.
namespace tarvelo::byte_reader {

/// Reads numbers and runs of bytes at offsets; nothing when a read would leave the bytes.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }

    /// The unsigned number of `count` bytes (at most 8) at `at`, in the byte order given.
    std::optional<std::uint64_t> number(std::size_t at, int count, bool big_endian) const {
        if (at > bytes_.size() || static_cast<std::size_t>(count) > bytes_.size() - at) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at + i]));
            value = big_endian ? value << 8 | byte : value | byte << (8 * i);
        }
        return value;
    }

    /// The `count` bytes at `at`.
    std::optional<std::string_view> run(std::uint64_t at, std::uint64_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at) {
            return std::nullopt;
        }
        return bytes_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    }

private:
    std::string_view bytes_;
};

}  // namespace tarvelo::byte_reader
