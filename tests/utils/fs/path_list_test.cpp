// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/path_list.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelo::file_tree {
namespace {

namespace fs = std::filesystem;

// Checks that a PathList, given folder and name apart, gives back whole paths in the order they
// went in, both on its own and after being appended to another list; native turns the literals
// into the platform's own string type.
Name native(const char* text) {
    return fs::path(text).native();
}

// Folders met again after another, an empty folder, an empty name: each path comes back whole, in its order.
TEST(PathListTest, EachPathComesBackWholeInItsOrder) {
    const std::vector<std::pair<const char*, const char*>> entries = {
        {"/fotos/", "a.jpg"}, {"/fotos/", "b.png"}, {"/fotos/sub/", "c.gif"},  {"/fotos/", "d.bmp"},
        {"", "sola.png"},     {"/fotos/sub/", ""},  {"/fotos/sub/", "e.tiff"}, {"/otra/", "a.jpg"},
    };
    PathList list;
    std::vector<fs::path> expected;
    for (const auto& [folder, name] : entries) {
        list.push_back(native(folder), native(name));
        // Folder and name are joined as plain strings, so the empty name leaves "/fotos/sub/" and
        // the empty folder leaves "sola.png".
        expected.push_back(fs::path(native(folder) + native(name)));
    }
    ASSERT_EQ(list.size(), entries.size());
    EXPECT_EQ(list.paths(), expected);

    PathList joined;
    joined.push_back(native("/antes/"), native("x.png"));
    joined.append(list);
    joined.append(PathList{});
    ASSERT_EQ(joined.size(), entries.size() + 1);
    EXPECT_EQ(joined.path(0), fs::path("/antes/x.png"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // joined already held one path, so entry 0 of list is found at 1.
        EXPECT_EQ(joined.path(i + 1), expected[i]);
    }
    EXPECT_TRUE(PathList{}.empty());
}

}  // namespace
}  // namespace tarvelo::file_tree
