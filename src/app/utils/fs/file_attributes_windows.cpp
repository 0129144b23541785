// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_attributes_p.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "app/utils/fs/windows_file.h"

namespace tarvelo::file_tree {
namespace {

// A stream larger than this (the mark of the web is a few lines) is not read into memory: its file stays.
constexpr std::size_t largest_stream = std::size_t{1} << 20;

// Windows lists a file's ordinary contents as a stream too, under this name. stream_names leaves
// it out, or the contents would travel a second time as an extra.
constexpr std::wstring_view unnamed_stream = L"::$DATA";

// The names of the file's alternate data streams (":Zone.Identifier:$DATA"), read from its handle; none where
// the file system keeps no streams (FAT, exFAT); nothing when they could not be read.
std::optional<std::vector<std::wstring>> stream_names(HANDLE file) {
    std::vector<std::uint64_t> buffer(1024);  // 8-byte aligned, as the structures need
    while (!GetFileInformationByHandleEx(file, FileStreamInfo, buffer.data(),
                                         static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
        const DWORD error = GetLastError();
        // These errors mean that there are no streams to list, which is no fault: the empty list
        // keeps read_attributes from setting held_back, as the null result below would.
        if (error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
            error == ERROR_INVALID_FUNCTION) {
            return std::vector<std::wstring>{};
        }
        // The buffer grows fourfold from 1024 words (8 KiB) to 2^20 words (8 MiB); a list that
        // does not fit even then counts as unreadable, so the loop ends.
        if (error != ERROR_MORE_DATA || buffer.size() >= (std::size_t{1} << 20)) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::wstring> names;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_STREAM_INFO*>(bytes + offset);
        // StreamNameLength counts bytes and the name has no closing zero, so the length must be
        // given: 14 bytes make 7 characters.
        std::wstring name(entry->StreamName, entry->StreamNameLength / sizeof(wchar_t));
        if (!name.empty() && name != unnamed_stream) {
            names.push_back(std::move(name));
        }
        // The offset counts from this entry, not from the start of the buffer, and is zero in the
        // last one.
        if (entry->NextEntryOffset == 0) {
            return names;
        }
        offset += entry->NextEntryOffset;
    }
}

// Opens the stream `name` of the open file itself (NtCreateFile with the file as its root): never another
// file's that its path might lead to meanwhile.
windows_file::Handle open_stream(HANDLE file, const std::wstring& name, ACCESS_MASK access, ULONG disposition) {
    // A UNICODE_STRING keeps its length in bytes in 16 bits. 0xFFFE bytes are 32767 characters; a
    // longer name would be cut short by the casts below and name another stream.
    if (name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) {
        return {};
    }
    UNICODE_STRING object_name{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                               static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<PWSTR>(name.data())};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, file, nullptr);
    IO_STATUS_BLOCK status_block{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE in the access asked for, and makes each read
    // or write finish before it returns. While the handle is open, others may open the stream for
    // reading but not for writing.
    const NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status_block, nullptr, FILE_ATTRIBUTE_NORMAL,
                     FILE_SHARE_READ, disposition, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
    // An NTSTATUS below zero is a warning or an error; `opened` is taken over only otherwise.
    return status < 0 ? windows_file::Handle{} : windows_file::Handle(opened);
}

// Takes the size first and then reads exactly that many bytes. Nothing when the stream cannot be
// opened or read, or is larger than largest_stream: one of exactly 1 MiB is still read, one byte
// more is not.
std::optional<std::string> stream_contents(HANDLE file, const std::wstring& name) {
    const windows_file::Handle stream = open_stream(file, name, GENERIC_READ, FILE_OPEN);
    LARGE_INTEGER size{};
    if (!stream || !GetFileSizeEx(stream.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > largest_stream) {
        return std::nullopt;
    }
    std::string contents(static_cast<std::size_t>(size.QuadPart), '\0');
    return windows_file::read_exactly(stream.get(), contents.data(), contents.size()) ? std::optional(contents)
                                                                                      : std::nullopt;
}

}  // namespace

FileAttributes read_attributes(FileRef file) {
    FileAttributes attributes;
    FILE_BASIC_INFO basic{};
    const auto names = stream_names(file);
    // Returning here leaves `times` empty, which carry_last later answers with false.
    if (!names || !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        attributes.held_back = true;
        return attributes;
    }
    attributes.permissions = basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN;
    // The order is a contract with carry_last, which takes the times back by position: creation,
    // access, write.
    attributes.times = {basic.CreationTime.QuadPart, basic.LastAccessTime.QuadPart, basic.LastWriteTime.QuadPart};
    for (const std::wstring& name : *names) {
        auto contents = stream_contents(file, name);
        // One stream that cannot be read marks the whole result as held back, but the others are
        // still collected.
        if (!contents) {
            attributes.held_back = true;
            continue;
        }
        attributes.extras.push_back({name, std::move(*contents)});
    }
    return attributes;
}

// Never answers `failed` here, as no permissions are set that could go wrong; a lost stream gives
// `not_all`.
Carried carry_attributes(FileRef file, const FileAttributes& attributes) {
    // A new file's permissions are its folder's, which Windows gives it; its streams are what travels now.
    if (attributes.extras.empty()) {
        return Carried::all;
    }
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        (flags & FILE_NAMED_STREAMS) == 0) {
        return Carried::not_all;
    }
    Carried carried = Carried::all;
    for (const NamedData& extra : attributes.extras) {
        // FILE_CREATE fails when the stream exists already, so one that the new file has is left
        // as it is and counts as not carried. The loop goes on after a failure, to carry as many
        // streams as it can.
        const windows_file::Handle stream = open_stream(file, extra.name, GENERIC_WRITE, FILE_CREATE);
        if (!stream || !windows_file::write_exactly(stream.get(), extra.value.data(), extra.value.size())) {
            carried = Carried::not_all;
        }
    }
    return carried;
}

bool carry_last(FileRef file, const FileAttributes& attributes) {
    if (attributes.times.size() != 3) {
        return false;
    }
    FILE_BASIC_INFO basic{};
    basic.CreationTime.QuadPart = attributes.times[0];
    basic.LastAccessTime.QuadPart = attributes.times[1];
    basic.LastWriteTime.QuadPart = attributes.times[2];
    // A zero in this field would mean "leave the attributes alone", and a hidden temporary file
    // would stay hidden. FILE_ATTRIBUTE_NORMAL clears the attribute instead. ChangeTime stays
    // zero, and so is not set by this call.
    basic.FileAttributes =
        (attributes.permissions & FILE_ATTRIBUTE_HIDDEN) != 0 ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace tarvelo::file_tree
