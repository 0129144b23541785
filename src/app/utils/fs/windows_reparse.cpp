// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/windows_reparse.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvelo::file_tree {
namespace {

// The start of the reparse data that FSCTL_GET_REPARSE_POINT answers for links and junctions (the layout of
// REPARSE_DATA_BUFFER, which only the driver kit's headers declare).
struct ReparseHeader {
    ULONG tag;
    USHORT data_length;
    USHORT reserved;
    USHORT substitute_offset;
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
};

// The name that a junction of an open entry stands for; nothing when it is no junction or cannot be read.
std::optional<std::wstring> substitute_name(HANDLE entry) {
    std::vector<std::uint64_t> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(std::uint64_t) + 1);
    DWORD returned = 0;
    if (!DeviceIoControl(entry, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), &returned, nullptr) ||
        returned < sizeof(ReparseHeader)) {
        return std::nullopt;
    }
    ReparseHeader header{};
    std::memcpy(&header, buffer.data(), sizeof header);
    // A junction's names follow its header directly.
    const std::size_t start = sizeof header + header.substitute_offset;
    if (header.tag != IO_REPARSE_TAG_MOUNT_POINT || start + header.substitute_length > returned) {
        return std::nullopt;
    }
    std::wstring name(header.substitute_length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), reinterpret_cast<const unsigned char*>(buffer.data()) + start, header.substitute_length);
    return name;
}

}  // namespace

ReparseKind reparse_kind(unsigned long tag, std::wstring_view substitute) {
    if (tag == 0 || IsReparseTagNameSurrogate(tag)) {
        // A junction whose target is a volume itself (\??\Volume{…}\) is where that volume is mounted.
        const bool volume = substitute.starts_with(LR"(\??\Volume{)") || substitute.starts_with(LR"(\\?\Volume{)");
        return tag == IO_REPARSE_TAG_MOUNT_POINT && volume ? ReparseKind::mount : ReparseKind::link;
    }
    return ReparseKind::data;
}

bool is_name_surrogate(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

std::optional<FILE_ATTRIBUTE_TAG_INFO> attributes_of(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        return std::nullopt;
    }
    return info;
}

ReparseKind reparse_kind_of(HANDLE entry, const FILE_ATTRIBUTE_TAG_INFO& attributes) {
    if ((attributes.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return ReparseKind::none;
    }
    const auto substitute = attributes.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT ? substitute_name(entry) : std::nullopt;
    return reparse_kind(attributes.ReparseTag, substitute.value_or(std::wstring{}));
}

}  // namespace tarvelo::file_tree
