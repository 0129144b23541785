// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/trash.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps shellapi.h out: the shell's pieces are declared below
#endif
#include <objbase.h>
#include <windows.h>

namespace tarvelo::trash {
namespace {

// The shell's own layout: shellapi.h packs its structures to one byte on 32-bit Windows only.
#ifndef _WIN64
#pragma pack(push, 1)
#endif
// NOLINTBEGIN(readability-identifier-naming): shellapi.h's own names
struct SHQUERYRBINFO {
    DWORD cbSize;
    std::int64_t i64Size;
    std::int64_t i64NumItems;
};
// NOLINTEND(readability-identifier-naming)
#ifndef _WIN64
#pragma pack(pop)
#endif
#ifdef _WIN64
static_assert(sizeof(SHQUERYRBINFO) == 24);
#else
static_assert(sizeof(SHQUERYRBINFO) == 20);
#endif

using QueryFunction = HRESULT(WINAPI*)(LPCWSTR root_path, SHQUERYRBINFO* info);
using EmptyFunction = HRESULT(WINAPI*)(HWND owner, LPCWSTR root_path, DWORD flags);

// shell32 is reached at run time, so that a system without it fails the calls instead of the start.
// It stays loaded for the life of the process, as it does once anything else has loaded it.
HMODULE shell() {
    static const HMODULE module = LoadLibraryW(L"shell32.dll");
    return module;
}

template <typename Function>
Function shell_function(const char* name) {
    const HMODULE module = shell();
    if (module == nullptr) {
        return nullptr;
    }
    // Through the generic function pointer type, which any function pointer may be cast to and from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// COM on the calling thread, in the single-threaded apartment that the shell's calls expect, for one call;
// a thread that already has COM keeps it as it was.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;  // S_OK and S_FALSE both ask for their CoUninitialize; another mode asks for none
};

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> recycle_bin_status() {
    const ComApartment com;
    const auto query = shell_function<QueryFunction>("SHQueryRecycleBinW");
    if (query == nullptr) {
        return std::nullopt;
    }
    SHQUERYRBINFO info{};
    info.cbSize = sizeof(info);
    // A null root path asks for the Recycle Bins of all drives together. Only S_OK fills the structure.
    if (query(nullptr, &info) != S_OK) {
        return std::nullopt;
    }
    return std::pair{info.i64NumItems, info.i64Size};
}

bool empty_recycle_bin() {
    // NOLINTBEGIN(readability-identifier-naming): shellapi.h's own names
    constexpr DWORD SHERB_NOCONFIRMATION = 0x1;
    constexpr DWORD SHERB_NOPROGRESSUI = 0x2;
    constexpr DWORD SHERB_NOSOUND = 0x4;
    // NOLINTEND(readability-identifier-naming)
    const ComApartment com;
    const auto empty = shell_function<EmptyFunction>("SHEmptyRecycleBinW");
    if (empty == nullptr) {
        return false;
    }
    // S_FALSE and every other result count as failure.
    return empty(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND) == S_OK;
}

}  // namespace tarvelo::trash
