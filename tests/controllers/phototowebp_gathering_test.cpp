// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_gathering.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/utils/phototowebp.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using phototowebp::SUPPORTED_EXTENSIONS;
using test_support::TempFolder;
using test_support::write_file;

// Checks which paths gather collects from a picked path, and in what order. The trees are built
// from names alone, since names and not contents decide what is gathered from a folder. The
// expected list comes from walk_per_extension, a plain restatement with the standard recursive
// iterator, and is compared element by element; fixed counts and single names then guard against
// both being wrong in the same way. Further tests cover a file picked directly, a missing path and
// a folder that the user may not list.
std::vector<fs::path> images_below(const fs::path& path) {
    return phototowebp_gathering::gather(path).images.paths();
}

// Only the name's tail is lowered, so the extension has to be given in lower case. Comparing
// endings lets a file named just ".png" match, whereas path::extension() is empty for such a name.
bool ends_in_ignoring_case(const std::string& name, std::string_view extension) {
    // Without this check the subtraction below would wrap around for a name shorter than the
    // extension.
    if (name.size() < extension.size()) {
        return false;
    }
    std::string tail = name.substr(name.size() - extension.size());
    // Taken as unsigned char because tolower is undefined for the negative values that bytes
    // outside ASCII can have as plain char.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == extension;
}

// The gathering order spelled out independently: one walk per extension, each keeping the walk's order.
std::vector<fs::path> walk_per_extension(const fs::path& top) {
    std::vector<fs::path> found;
    for (const std::string_view extension : SUPPORTED_EXTENSIONS) {
        // By default this iterator lists a link to a folder but does not enter it. The tree must
        // not change between the walks, or their orders could differ.
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            // The kind of entry is not looked at: a folder named viaje.jpg is taken, and so is the
            // m.png inside it.
            if (ends_in_ignoring_case(entry.path().filename().string(), extension)) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

// Where links cannot be made (Wine), the tree goes without them and what they would add.
TEST(PhotoToWebPGatheringTest, OneGroupPerExtensionInTheWalksOrder) {
    const TempFolder temp;
    const bool links = test_support::can_make_symlinks();
    const fs::path top = temp / "fotos";
    for (const char* name :
         {"a.jpg",         "B.JPG",          "c.png",         "FOTO.PNG",        ".png",        "a.b.png",
          "d.Jpeg",        "e.gif",          "f.bmp",         "g.TIFF",          "escaneo.tif", "nota.txt",
          "foto.webp",     "copia.png.bak",  "sin",           "foto.",           "sub/h.jpg",   "sub/i.png",
          "sub/mas/j.gif", "sub/mas/k.jpeg", ".oculta/l.bmp", "viaje.jpg/m.png", "otra/n.tiff", "otra/o.JPG"}) {
        write_file(top / name);
    }
    // An empty folder with a picture's name is gathered like a file.
    fs::create_directories(top / "vacia.gif");
    const fs::path outside = temp / "fuera";
    write_file(outside / "lejos.jpg");
    if (links) {
        // This link has no extension and adds nothing, while the next one, to the same folder, is
        // gathered for its name alone.
        fs::create_directory_symlink(outside, top / "enlace");
        fs::create_directory_symlink(outside, top / "enlace.png");
        fs::create_symlink(outside / "lejos.jpg", top / "atajo.jpg");
        fs::create_symlink(temp / "ninguna", top / "rota.gif");
    }

    const std::vector<fs::path> gathered = images_below(top);
    EXPECT_EQ(gathered, walk_per_extension(top));

    // Exactly one occurrence is asked for, so a path gathered twice fails as well.
    const auto has = [&](const fs::path& path) { return std::count(gathered.begin(), gathered.end(), path) == 1; };
    for (const char* name : {"a.jpg", "B.JPG", "FOTO.PNG", ".png", "a.b.png", "d.Jpeg", "g.TIFF", "viaje.jpg",
                             "viaje.jpg/m.png", "vacia.gif", "sub/mas/j.gif", ".oculta/l.bmp"}) {
        EXPECT_TRUE(has(top / name)) << name;
    }
    if (links) {
        for (const char* name : {"enlace.png", "atajo.jpg", "rota.gif"}) {
            EXPECT_TRUE(has(top / name)) << name;
        }
    }
    // 18 of the files match, and the folders viaje.jpg and vacia.gif make 20; the links
    // enlace.png, atajo.jpg and rota.gif make 23. Names such as escaneo.tif, foto.webp and
    // copia.png.bak do not count.
    EXPECT_EQ(gathered.size(), links ? 23U : 20U);
    for (const fs::path& path : gathered) {
        EXPECT_EQ(path.string().find("lejos"), std::string::npos) << "a link to a folder was entered: " << path;
    }
    if (links) {
        // A picked link to a folder is walked like the folder, in the same order, under the picked path.
        fs::create_directory_symlink(top, temp / "enlace-fotos");
        const std::vector<fs::path> through_link = images_below(temp / "enlace-fotos");
        ASSERT_EQ(through_link.size(), gathered.size());
        for (std::size_t i = 0; i < gathered.size(); ++i) {
            // The relative part is worked out from the text alone, without resolving links:
            // fotos/sub/h.jpg is expected as enlace-fotos/sub/h.jpg.
            EXPECT_EQ(through_link[i], temp / "enlace-fotos" / gathered[i].lexically_relative(top));
        }
    }

    // The groups follow the extensions: ".bmp" entries first, then ".gif", and so on.
    std::size_t group = 0;
    for (const fs::path& path : gathered) {
        // The group only moves forward, so a path that belongs to an earlier group finds no match
        // and runs past the last extension, where the assertion stops the test before the next
        // lookup.
        while (!ends_in_ignoring_case(path.filename().string(), SUPPORTED_EXTENSIONS[group])) {
            ++group;
            ASSERT_LT(group, std::size(SUPPORTED_EXTENSIONS)) << path;
        }
    }
}

TEST(PhotoToWebPGatheringTest, PickedFileIsGatheredAloneWhateverItsNameAndAMissingPathGivesNothing) {
    const TempFolder temp;
    write_file(temp / "nota.txt");
    write_file(temp / "foto.webp");
    write_file(temp / "destino.png");
    std::vector<const char*> names{"nota.txt", "foto.webp", "destino.png"};
    if (test_support::can_make_symlinks()) {
        // The link is expected under its own name and not its target's, although that name has no
        // extension.
        fs::create_symlink(temp / "destino.png", temp / "enlace");
        names.push_back("enlace");
    }
    for (const char* name : names) {
        EXPECT_EQ(images_below(temp / name), std::vector<fs::path>{temp / name}) << name;
    }
    EXPECT_TRUE(images_below(temp / "no-existe").empty());
}

TEST(PhotoToWebPGatheringTest, FolderThatCannotBeListedIsPassedOver) {
    if (!test_support::can_switch_user()) {
        GTEST_SKIP() << "needs root to make a folder that another user cannot list";
    }
    const TempFolder temp;
    fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    const fs::path top = temp / "fotos";
    write_file(top / "a.png");
    write_file(top / "cerrada" / "b.png");
    write_file(top / "z" / "c.png");
    // The folder still belongs to the user who made it, so owner-only permissions shut the other
    // user out.
    fs::permissions(top / "cerrada", fs::perms::owner_all, fs::perm_options::replace);

    const int found = test_support::run_unprivileged([&] {
        const auto gathered = phototowebp_gathering::gather(top);
        const auto images = gathered.images.paths();
        // Two images mean that b.png stayed unseen, and c.png shows that the walk went on to the
        // other folders despite the closed one.
        const auto has = [&](const fs::path& path) { return std::count(images.begin(), images.end(), path) == 1; };
        // Refused by its permissions, it stays refused for a later run: nothing unseen may show there.
        return images.size() == 2 && has(top / "a.png") && has(top / "z" / "c.png") && gathered.every_folder_listed ? 0
                                                                                                                    : 1;
    });
    EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace tarvelo
