// SPDX-License-Identifier: GPL-3.0-or-later
// A whole conversion of a folder named in each form that Windows' dialogs and the system hand over, over a tree
// with the names that Win32 rewrites in a plain path: "sub." beside "sub", a folder whose name ends in a space,
// a picture whose WebP file would be a device name, and a picture deeper than 260 characters.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controllers/phototowebp_controller.h"
#include "app/utils/fs/windows_file.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"
#include "support/windows_names.h"

namespace tarvelo {
namespace {

using test_support::exists_as_named;
using test_support::make_file_as_named;
using test_support::make_folder_as_named;
using test_support::slashed;

// A picture whose width tells it apart from the others.
std::string picture(int width) {
    return test_support::encoded_picture(width, 3, std::vector<test_support::Rgba>(width * 3, {30, 140, 200}), "png");
}

int webp_width(const std::wstring& path) {
    const auto contents = test_support::read_webp(windows_file::extended_path(path));
    return contents ? contents->width : 0;
}

struct Form {
    const char* name;
    std::wstring (*of)(const std::wstring& top);
};

void PrintTo(const Form& form, std::ostream* out) {
    *out << form.name;
}

class ConversionPathFormsTest : public ::testing::TestWithParam<Form> {
protected:
    test_support::TempFolder temp;
    std::wstring top = (temp.path() / "fotos").native();
    std::wstring deep = top;

    void SetUp() override {
        make_folder_as_named(top);
        make_folder_as_named(top + LR"(\sub.)");
        make_file_as_named(top + LR"(\sub.\a.png)", picture(4));
        make_folder_as_named(top + LR"(\sub)");
        make_file_as_named(top + LR"(\sub\a.png)", picture(5));
        make_folder_as_named(top + LR"(\trail )");
        make_file_as_named(top + LR"(\trail \b.png)", picture(6));
        make_file_as_named(top + LR"(\con.png)", picture(3));
        for (int level = 0; level < 6; ++level) {
            deep += L'\\' + std::wstring(45, static_cast<wchar_t>(L'a' + level));
            make_folder_as_named(deep);
        }
        ASSERT_GT(deep.size(), 300U);
        make_file_as_named(deep + LR"(\d.png)", picture(7));
    }
};

TEST_P(ConversionPathFormsTest, EveryPictureIsConvertedUnderItsOwnNameAndOnlyItsSourceGoes) {
    const auto result = PhotoToWebPController().run_conversion(GetParam().of(top), 80, false, std::nullopt);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->converted.size(), 4U);
    ASSERT_EQ(result->skipped.size(), 1U);
    EXPECT_EQ(result->skipped[0].filename(), "con.png");

    EXPECT_EQ(webp_width(top + LR"(\sub.\a.webp)"), 4);
    EXPECT_EQ(webp_width(top + LR"(\sub\a.webp)"), 5);
    EXPECT_EQ(webp_width(top + LR"(\trail \b.webp)"), 6);
    EXPECT_EQ(webp_width(deep + LR"(\d.webp)"), 7);
    for (const std::wstring source : {LR"(\sub.\a.png)", LR"(\sub\a.png)", LR"(\trail \b.png)"}) {
        EXPECT_FALSE(exists_as_named(top + source)) << std::filesystem::path(source).string();
    }
    EXPECT_FALSE(exists_as_named(deep + LR"(\d.png)"));
    // The device name is never written, and its source stays.
    EXPECT_TRUE(exists_as_named(top + LR"(\con.png)"));
    EXPECT_FALSE(exists_as_named(top + LR"(\con.webp)"));
    EXPECT_FALSE(exists_as_named(top + LR"(\trail\b.webp)"));
}

INSTANTIATE_TEST_SUITE_P(
    AsTheDialogsAndTheSystemGiveThem, ConversionPathFormsTest,
    ::testing::Values(
        Form{"backslashes", [](const std::wstring& top) { return top; }},
        Form{"forward slashes", [](const std::wstring& top) { return slashed(top); }},
        Form{"mixed separators", [](const std::wstring& top) { return top.substr(0, 3) + slashed(top.substr(3)); }},
        Form{"extended form given", [](const std::wstring& top) { return windows_file::extended_path(top); }}),
    [](const ::testing::TestParamInfo<Form>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace tarvelo
