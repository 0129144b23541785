// SPDX-License-Identifier: GPL-3.0-or-later
// Paths in every form that Windows' dialogs and the system hand over, through the one walk, the removal and
// the output file: forward slashes, mixed separators, the extended form, names with a trailing dot or space
// (which Win32 drops from a plain path), device names, and paths longer than 260 characters.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/output_file.h"
#include "app/utils/fs/windows_file.h"
#include "app/utils/fs/windows_reparse.h"
#include "support/temp_folder.h"
#include "support/windows_names.h"

namespace tarvelo::file_tree {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

using test_support::exists_as_named;
using test_support::make_file_as_named;
using test_support::make_folder_as_named;
using test_support::slashed;

struct ExtendedCase {
    const wchar_t* given;
    const wchar_t* extended;
};

// Quoted: a test's name that ends in a backslash (C:\a\, \\server\share\) would escape the line end of the test
// list that CMake's discovery reads, and the next case would never run.
void PrintTo(const ExtendedCase& c, std::ostream* out) {
    *out << '"' << fs::path(c.given).string() << '"';
}

class ExtendedPathTest : public ::testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedPathTest, KeepsEveryNameAndMakesEverySeparatorABackslash) {
    EXPECT_EQ(windows_file::extended_path(GetParam().given), GetParam().extended);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExtendedPathTest,
                         ::testing::Values(ExtendedCase{LR"(C:\a\b)", LR"(\\?\C:\a\b)"},
                                           ExtendedCase{L"C:/a/b", LR"(\\?\C:\a\b)"},
                                           ExtendedCase{LR"(C:/a\b/c.png)", LR"(\\?\C:\a\b\c.png)"},
                                           ExtendedCase{LR"(C:\a\\b\)", LR"(\\?\C:\a\b\)"},
                                           ExtendedCase{LR"(\\?\C:\a\b)", LR"(\\?\C:\a\b)"},
                                           ExtendedCase{LR"(\\?\C:/a/b)", LR"(\\?\C:\a\b)"},
                                           ExtendedCase{LR"(C:\pics\sub.\a.png)", LR"(\\?\C:\pics\sub.\a.png)"},
                                           ExtendedCase{LR"(C:\pics\sub \a.png)", LR"(\\?\C:\pics\sub \a.png)"},
                                           ExtendedCase{LR"(C:\pics\con.webp)", LR"(\\?\C:\pics\con.webp)"},
                                           ExtendedCase{LR"(C:\a\..\b\.\c)", LR"(\\?\C:\b\c)"},
                                           ExtendedCase{LR"(\\server\share\a)", LR"(\\?\UNC\server\share\a)"},
                                           ExtendedCase{L"//server/share/a/b.png", LR"(\\?\UNC\server\share\a\b.png)"},
                                           ExtendedCase{LR"(\\server\share\..\x)", LR"(\\?\UNC\server\share\x)"},
                                           ExtendedCase{LR"(\\server\share)", LR"(\\?\UNC\server\share)"},
                                           ExtendedCase{LR"(\\server\share\)", LR"(\\?\UNC\server\share\)"},
                                           ExtendedCase{LR"(\\?\C:\a\..\b)", LR"(\\?\C:\a\..\b)"},
                                           ExtendedCase{LR"(\\.\C:\a)", LR"(\\?\C:\a)"},
                                           ExtendedCase{LR"(\\.\C:\a\..\..\b)", LR"(\\?\C:\b)"}));

// A name joined to its folder has one backslash before it, also at a volume's top, where the extended form
// already ends in one: no path handed to a file call holds an empty name.
TEST(ChildPath, HasNoEmptyNameAfterItsRoot) {
    EXPECT_EQ(windows_file::child_path(LR"(E:\)", L"a.tmp"), LR"(\\?\E:\a.tmp)");
    EXPECT_EQ(windows_file::child_path(L"E:/", L"a.tmp"), LR"(\\?\E:\a.tmp)");
    EXPECT_EQ(windows_file::child_path(LR"(\\?\E:\)", L"a.tmp"), LR"(\\?\E:\a.tmp)");
    EXPECT_EQ(windows_file::child_path(LR"(E:\fotos)", L"a.tmp"), LR"(\\?\E:\fotos\a.tmp)");
    EXPECT_EQ(windows_file::child_path(LR"(E:\fotos\)", L"a.tmp"), LR"(\\?\E:\fotos\a.tmp)");
    EXPECT_EQ(windows_file::child_path(LR"(\\server\share)", L"a.tmp"), LR"(\\?\UNC\server\share\a.tmp)");
}

struct ReparseCase {
    const char* label;
    unsigned long tag;
    const wchar_t* substitute;
    ReparseKind kind;
};

void PrintTo(const ReparseCase& c, std::ostream* out) {
    *out << c.label;
}

class ReparseKindTest : public ::testing::TestWithParam<ReparseCase> {};

TEST_P(ReparseKindTest, TellsLinksAndMountedVolumesFromDataBearingFiles) {
    EXPECT_EQ(reparse_kind(GetParam().tag, GetParam().substitute), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ReparseKindTest,
    ::testing::Values(
        ReparseCase{"symbolic link", IO_REPARSE_TAG_SYMLINK, LR"(\??\C:\x)", ReparseKind::link},
        ReparseCase{"junction to a folder", IO_REPARSE_TAG_MOUNT_POINT, LR"(\??\D:\fotos)", ReparseKind::link},
        ReparseCase{"volume mounted on a folder", IO_REPARSE_TAG_MOUNT_POINT,
                    LR"(\??\Volume{6e9a1b2c-0000-0000-0000-100000000000}\)", ReparseKind::mount},
        ReparseCase{"junction whose name cannot be read", IO_REPARSE_TAG_MOUNT_POINT, L"", ReparseKind::link},
        ReparseCase{"no tag, as Wine shows links", 0, L"", ReparseKind::link},
        ReparseCase{"OneDrive placeholder", IO_REPARSE_TAG_CLOUD_6, L"", ReparseKind::data},
        ReparseCase{"deduplicated file", IO_REPARSE_TAG_DEDUP, L"", ReparseKind::data},
        ReparseCase{"app execution alias", IO_REPARSE_TAG_APPEXECLINK, L"", ReparseKind::data}));

// A tree with the names Win32 rewrites: "sub." beside "sub" (which a plain path would reach instead), and a
// folder whose name ends in a space.
class NamesWin32RewritesTest : public ::testing::Test {
protected:
    TempFolder temp;
    std::wstring top = (temp.path() / "top").native();
    void SetUp() override {
        make_folder_as_named(top);
        make_folder_as_named(top + LR"(\sub.)");
        make_file_as_named(top + LR"(\sub.\a.png)", "dot");
        make_folder_as_named(top + LR"(\sub)");
        make_file_as_named(top + LR"(\sub\a.png)", "plain");
        make_folder_as_named(top + LR"(\trail )");
        make_file_as_named(top + LR"(\trail \b.png)", "space");
    }
};

TEST_F(NamesWin32RewritesTest, TheWalkMeetsEachNameAsItStandsInEveryFormOfTheTop) {
    for (const std::wstring& form :
         {top, slashed(top), slashed(top).replace(0, 3, top.substr(0, 3)), windows_file::extended_path(top)}) {
        SCOPED_TRACE(fs::path(form).string());
        std::set<std::wstring> met;
        const WalkEnd end = walk(form, {}, [&](const WalkEntry& entry) {
            met.insert(std::wstring(entry.folder) + std::wstring(entry.name));
            return true;
        });
        EXPECT_EQ(end, WalkEnd::finished);
        std::wstring prefix = form;
        std::replace(prefix.begin(), prefix.end(), L'/', L'\\');
        prefix += L'\\';
        EXPECT_EQ(met,
                  (std::set<std::wstring>{prefix + L"sub.", prefix + LR"(sub.\a.png)", prefix + L"sub",
                                          prefix + LR"(sub\a.png)", prefix + L"trail ", prefix + LR"(trail \b.png)"}));
    }
}

TEST_F(NamesWin32RewritesTest, RemovalAndOutputFilesReachTheNameGivenAndNoOther) {
    // Through the path that the walk gives for the file in "sub.", never the one in "sub".
    const auto dotted = Folder::open(slashed(top) + L"/sub.").folder;
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->read_file(L"a.png", 100)->bytes, "dot");
    EXPECT_EQ(dotted->remove_file(L"a.png"), RemoveOutcome::removed);
    EXPECT_FALSE(exists_as_named(top + LR"(\sub.\a.png)"));
    EXPECT_TRUE(exists_as_named(top + LR"(\sub\a.png)"));

    auto pending = output_file::PendingFile::create(fs::path(top + LR"(\trail \b.webp)"));
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_TRUE(pending->commit());
    EXPECT_TRUE(exists_as_named(top + LR"(\trail \b.webp)"));
    EXPECT_FALSE(exists_as_named(top + LR"(\trail\b.webp)"));
}

TEST_F(NamesWin32RewritesTest, FoldersAreMadeWithTheNamesGivenAndFilesAreFoundByThem) {
    EXPECT_TRUE(create_folders(slashed(top) + L"/new./deeper "));
    EXPECT_TRUE(exists_as_named(top + LR"(\new.\deeper )"));
    EXPECT_FALSE(exists_as_named(top + LR"(\new)"));
    EXPECT_TRUE(create_folders(top + LR"(\new.\deeper )"));        // there already
    EXPECT_FALSE(create_folders(top + LR"(\sub.\a.png\inside)"));  // a file stands in the way

    const auto file = status_at(slashed(top) + L"/sub./a.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, EntryKind::file);
    EXPECT_EQ(file->size, 3U);  // "dot", not "plain"
    EXPECT_EQ(status_at(top + LR"(\trail )")->kind, EntryKind::folder);
    EXPECT_FALSE(status_at(top + LR"(\trail)"));
}

TEST(WindowsOutputNames, DeviceNamesAreNeverWrittenWhateverTheirExtensionOrCase) {
    const TempFolder temp;
    for (const wchar_t* name :
         {L"con.webp", L"NUL.webp", L"aux.tar.webp", L"Com1.webp", L"lpt9.webp", L"prn .webp", L"conin$.webp"}) {
        SCOPED_TRACE(fs::path(name).string());
        EXPECT_FALSE(output_file::PendingFile::create(temp.path() / name));
    }
    for (const wchar_t* name : {L"icon.webp", L"com10.webp", L"console.webp", L"lpt.webp", L"nul1.webp"}) {
        SCOPED_TRACE(fs::path(name).string());
        auto pending = output_file::PendingFile::create(temp.path() / name);
        ASSERT_TRUE(pending);
        ASSERT_TRUE(pending->write("RIFF", 4));
        EXPECT_TRUE(pending->commit());
    }
}

// Makes the empty folder `at` a junction to `nt_target` (as "\??\C:\…"): a mount-point reparse point, whose
// data is the tag, the lengths and offsets of the substitute and the print name, then both names, each ended by
// a NUL. Answers the Win32 error, 0 when made.
DWORD make_junction(const std::wstring& at, const std::wstring& nt_target) {
    const windows_file::Handle folder(CreateFileW(windows_file::extended_path(at).c_str(), GENERIC_WRITE, 0, nullptr,
                                                  OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.valid()) {
        return GetLastError();
    }
    const auto name_bytes = static_cast<std::uint16_t>(nt_target.size() * sizeof(wchar_t));
    std::vector<std::uint16_t> data = {0,
                                       0,  // the tag, below
                                       static_cast<std::uint16_t>(8 + 2 * (name_bytes + 2)),
                                       0,  // data length
                                       0,
                                       name_bytes,
                                       static_cast<std::uint16_t>(name_bytes + 2),
                                       name_bytes};
    const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    for (int copy = 0; copy < 2; ++copy) {
        data.insert(data.end(), nt_target.begin(), nt_target.end());
        data.push_back(0);
    }
    DWORD returned = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                           static_cast<DWORD>(data.size() * sizeof(std::uint16_t)), nullptr, 0, &returned, nullptr)
               ? 0
               : GetLastError();
}

// A junction inside a tree is a link: never entered, by either walk, and removed as itself while its target
// stays whole. (Volumes mounted on folders are told apart by their reparse data, in the table above; a real one
// is not made here, since it would put a whole volume under a tree that the test removes.)
TEST(WindowsJunctions, AreNeverEnteredAndGoAsThemselves) {
    const TempFolder temp;
    const std::wstring tree = (temp.path() / "tree").native();
    const std::wstring outside = (temp.path() / "outside").native();
    make_folder_as_named(tree);
    make_folder_as_named(outside);
    make_file_as_named(outside + LR"(\keep.png)");
    make_folder_as_named(tree + LR"(\fotos)");
    make_file_as_named(tree + LR"(\fotos\a.png)");
    make_folder_as_named(tree + LR"(\junction)");
    const DWORD made = make_junction(tree + LR"(\junction)", LR"(\??\)" + outside);
    if (made == ERROR_NOT_SUPPORTED || made == ERROR_INVALID_FUNCTION) {
        GTEST_SKIP() << "this platform cannot make junctions (FSCTL_SET_REPARSE_POINT answers error " << made
                     << "; so does Wine 8)";
    }
    ASSERT_EQ(made, 0U);

    for (const OtherFileSystems other : {OtherFileSystems::pass_over, OtherFileSystems::enter}) {
        std::set<std::wstring> met;
        WalkRules rules;
        rules.other_file_systems = other;
        EXPECT_EQ(walk(tree, rules,
                       [&](const WalkEntry& entry) {
                           met.insert(std::wstring(entry.name));
                           return true;
                       }),
                  WalkEnd::finished);
        EXPECT_EQ(met, (std::set<std::wstring>{L"fotos", L"a.png", L"junction"}));
    }
    const auto top = Folder::open(temp.path()).folder;
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->remove_tree(L"tree"));
    EXPECT_FALSE(exists_as_named(tree));
    EXPECT_TRUE(exists_as_named(outside + LR"(\keep.png)"));
}

// Deeper than 260 characters, which plain Win32 paths cannot reach without the machine-wide setting.
TEST(WindowsLongPaths, AreWalkedWrittenAndRemoved) {
    const TempFolder temp;
    std::wstring deepest = temp.path().native();
    std::wstring relative;
    for (int level = 0; level < 8; ++level) {
        const std::wstring name(40, static_cast<wchar_t>(L'a' + level));
        deepest += L'\\' + name;
        relative += name + L'\\';
        make_folder_as_named(deepest);
    }
    ASSERT_GT(deepest.size(), 300U);
    make_file_as_named(deepest + LR"(\photo.png)");

    bool found = false;
    EXPECT_EQ(walk(temp.path(), {},
                   [&](const WalkEntry& entry) {
                       found = found || (std::wstring(entry.folder).ends_with(relative) && entry.name == L"photo.png");
                       return true;
                   }),
              WalkEnd::finished);
    EXPECT_TRUE(found);

    {
        auto pending = output_file::PendingFile::create(fs::path(deepest + LR"(\photo.webp)"));
        ASSERT_TRUE(pending);
        ASSERT_TRUE(pending->write("RIFF", 4));
        EXPECT_TRUE(pending->commit());
        const auto folder = Folder::open(slashed(deepest)).folder;
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->read_file(L"photo.webp", 100)->bytes, "RIFF");
    }
    const auto top = Folder::open(temp.path()).folder;
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->remove_tree(std::wstring(40, L'a')));
}

}  // namespace
}  // namespace tarvelo::file_tree
