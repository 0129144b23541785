// SPDX-License-Identifier: GPL-3.0-or-later
// What travels from a source to its WebP file: its permissions (never wider, less the umask), its access and
// modification times and its user extended attributes. A source whose WebP file cannot hold them all stays.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/output_file.h"
#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/loop_volume.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::read_webp;
using test_support::TempFolder;
using test_support::write_bytes;
using test_support::write_image;

// Whole even seconds: exFAT keeps access times to two seconds.
constexpr timespec old_access{1'500'000'000, 0};
constexpr timespec old_modified{1'400'000'000, 0};

struct Stat {
    mode_t permissions = 0;
    timespec accessed{};
    timespec modified{};
};

std::optional<Stat> stat_of(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Stat{info.st_mode & 07777U, info.st_atim, info.st_mtim};
}

void set_times(const fs::path& path, timespec accessed, timespec modified) {
    const timespec times[2] = {accessed, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool set_attribute(const fs::path& path, const std::string& name, const std::string& value) {
    return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::optional<std::string> attribute(const fs::path& path, const std::string& name) {
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// The process's umask for one test, given back when it ends.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

const std::vector<std::pair<std::string, std::string>> user_attributes = {
    {"user.xdg.tags", "vacaciones,playa"},
    {"user.xdg.comment", "Con la abuela"},
    {"user.xdg.origin.url", "https://example.org/foto.jpg"},
};

// A picture with the source's attributes: the mode given, old times, the user attributes above.
void write_source(const fs::path& path, mode_t mode) {
    write_image(path, 8, 8, path.extension() == ".jpg" ? "jpg" : "png");
    for (const auto& [name, value] : user_attributes) {
        ASSERT_TRUE(set_attribute(path, name, value)) << name << ": " << std::strerror(errno);
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    set_times(path, old_access, old_modified);
}

struct TravelCase {
    const char* label;
    mode_t source_mode;
    mode_t umask;
    bool keep_original;
    mode_t webp_mode;
};

void PrintTo(const TravelCase& c, std::ostream* out) {
    *out << c.label;
}

class AttributesTravelTest : public ::testing::TestWithParam<TravelCase> {};

// Whether or not the source goes, its WebP file grants nobody more than it did, and has its times and notes.
TEST_P(AttributesTravelTest, TheWebPFileHasTheSourcesPermissionsTimesAndUserAttributes) {
    const TravelCase& c = GetParam();
    const TempFolder temp;
    const fs::path source = temp / "privada.png";
    write_source(source, c.source_mode);
    const Umask mask(c.umask);

    const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, c.keep_original);

    ASSERT_EQ(result.converted, std::vector<fs::path>{source});
    EXPECT_EQ(fs::exists(source), c.keep_original);
    const fs::path webp = temp / "privada.webp";
    const auto written = stat_of(webp);  // before this test's own read
    ASSERT_TRUE(written);
    EXPECT_TRUE(read_webp(webp));
    EXPECT_EQ(written->permissions, c.webp_mode) << std::oct << written->permissions;
    EXPECT_EQ(written->modified.tv_sec, old_modified.tv_sec);
    EXPECT_EQ(written->accessed.tv_sec, old_access.tv_sec);
    for (const auto& [name, value] : user_attributes) {
        EXPECT_EQ(attribute(webp, name), value) << name;
    }
}

const TravelCase travel_cases[] = {
    {"private_source_goes", 0600, 022, false, 0600},         {"private_source_kept", 0600, 022, true, 0600},
    {"umask_takes_bits_away", 0644, 077, false, 0600},       {"group_may_read", 0640, 022, false, 0640},
    {"umask_takes_from_executable", 0775, 027, false, 0750}, {"no_setuid_setgid_or_sticky", 07755, 022, false, 0755},
};
INSTANTIATE_TEST_SUITE_P(Modes, AttributesTravelTest, ::testing::ValuesIn(travel_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// An attribute of another namespace never travels (only root may set one, in the trusted namespace): the
// WebP file is written, but it is not all of the source, which stays.
TEST(PhotoToWebPAttributes, AnAttributeThatDoesNotTravelKeepsTheSource) {
    const TempFolder temp;
    const fs::path source = temp / "nota.jpg";
    write_source(source, 0644);
    if (!set_attribute(source, "trusted.tarvelo.test", "x")) {
        GTEST_SKIP() << "only root may set a trusted attribute: " << std::strerror(errno);
    }
    const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false);
    EXPECT_EQ(result.skipped, std::vector<fs::path>{source});
    EXPECT_EQ(result.skip_reasons, std::vector<SkipReason>{SkipReason::attributes});
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(read_webp(temp / "nota.webp"));
    EXPECT_EQ(attribute(temp / "nota.webp", "user.xdg.tags"), "vacaciones,playa");
}

// exFAT keeps no extended attributes: a WebP file written there misses the source's notes, and the source
// stays; one without notes has nothing to miss and goes. Nor does exFAT keep permissions: a private source's
// WebP file is not written there at all. exFAT has no unnamed files either, so the pending file stands under a
// temporary name meanwhile, and keeps its new time until its rename (its source's old one would make another
// run's sweep take it for a leftover).
TEST(PhotoToWebPAttributes, AnOutputFolderWithoutAttributesKeepsTheSourcesWithNotes) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "mounting the exFAT volume needs root";
    }
    const TempFolder temp;
    const test_support::LoopVolume volume(temp / "volume");
    ASSERT_TRUE(volume.mounted()) << volume.failure();
    // exfat-fuse shows every file as 0777: sources that let everyone read and write may have their WebP files
    // there; a private one may not.
    const fs::path with_notes = temp / "fotos" / "con-notas.png";
    const fs::path without = temp / "fotos" / "sin-notas.png";
    const fs::path private_one = temp / "fotos" / "privada.png";
    write_source(with_notes, 0777);
    write_image(without, 8, 8, "png");
    ASSERT_EQ(chmod(without.c_str(), 0777), 0);
    set_times(without, old_access, old_modified);
    write_image(private_one, 8, 8, "png");
    ASSERT_EQ(chmod(private_one.c_str(), 0600), 0);

    const PhotoToWebPResult result =
        convert_paths_to_webp({with_notes, without, private_one}, 80, false, volume.root() / "salida");

    EXPECT_EQ(result.converted, std::vector<fs::path>{without});
    EXPECT_EQ(result.skipped, (std::vector<fs::path>{with_notes, private_one}));
    EXPECT_EQ(result.skip_reasons, (std::vector<SkipReason>{SkipReason::attributes, SkipReason::not_written}));
    EXPECT_TRUE(fs::exists(with_notes));
    EXPECT_FALSE(fs::exists(without));
    EXPECT_TRUE(fs::exists(private_one));
    EXPECT_FALSE(fs::exists(volume.root() / "salida" / "privada.webp"));
    EXPECT_TRUE(read_webp(volume.root() / "salida" / "con-notas.webp"));
    const auto written = stat_of(volume.root() / "salida" / "sin-notas.webp");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->modified.tv_sec, old_modified.tv_sec);
}

// A pending file made of an old source, under its temporary name (exFAT has no unnamed files), is no leftover
// of a killed run to another run's sweep: it keeps its new times until its rename, then takes its source's.
TEST(PhotoToWebPAttributes, APendingFileOfAnOldSourceSurvivesAnotherRunsSweep) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "mounting the exFAT volume needs root";
    }
    const TempFolder temp;
    const test_support::LoopVolume volume(temp / "volume");
    ASSERT_TRUE(volume.mounted()) << volume.failure();
    write_bytes(temp / "vieja.png", "antigua");
    ASSERT_EQ(chmod((temp / "vieja.png").c_str(), 0777), 0);  // as exFAT shows every file
    set_times(temp / "vieja.png", old_access, old_modified);
    const auto source = file_tree::Folder::open(temp.path()).folder->read_file("vieja.png", 100);
    ASSERT_TRUE(source);

    const fs::path target = volume.root() / "vieja.webp";
    auto pending = output_file::PendingFile::create(target);
    ASSERT_TRUE(pending);
    pending->carry(source->attributes);
    ASSERT_TRUE(pending->write("RIFF", 4));
    ASSERT_EQ(test_support::sorted_names(volume.root()).size(), 1U) << "the pending file has a temporary name";
    output_file::remove_leftovers(volume.root());
    ASSERT_TRUE(pending->commit());

    EXPECT_EQ(read_bytes(target), "RIFF");
    EXPECT_TRUE(pending->carried_all());
    const auto written = stat_of(target);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->modified.tv_sec, old_modified.tv_sec);
}

// Old files that are not this program's, beside the sources and in the output folder, survive every run and
// the sweep of leftovers that runs with it: an old note, an old WebP file of another name, a name that only
// looks like a temporary file's.
TEST(PhotoToWebPAttributes, OldFilesThatAreNotOursSurviveTheRunAndItsSweep) {
    const TempFolder temp;
    const fs::path sources = temp / "fotos";
    const fs::path output = temp / "salida";
    const std::vector<fs::path> others = {
        sources / "notas.txt", sources / "vieja.webp", sources / ".tarvelo-ABCDEFGHIJKL.tmp",
        output / "notas.txt",  output / "otra.webp",   output / ".tarvelo-abcdefgh0123.tmp.webp",
    };
    for (const fs::path& other : others) {
        write_bytes(other, "no es de Tarvelo: " + other.filename().string());
        set_times(other, old_access, old_modified);
    }
    write_source(sources / "a.png", 0644);
    write_source(sources / "b.jpg", 0600);

    // Beside the sources, keeping them; then into the output folder, deleting them.
    const std::vector<fs::path> pictures = {sources / "a.png", sources / "b.jpg"};
    EXPECT_EQ(convert_paths_to_webp(pictures, 80, true).converted, pictures);
    EXPECT_EQ(convert_paths_to_webp(pictures, 80, false, output).converted, pictures);
    EXPECT_TRUE(read_webp(output / "a.webp"));
    EXPECT_FALSE(fs::exists(sources / "a.png"));
    for (const fs::path& other : others) {
        EXPECT_EQ(read_bytes(other), "no es de Tarvelo: " + other.filename().string()) << other;
        const auto kept = stat_of(other);
        ASSERT_TRUE(kept) << other;
        EXPECT_EQ(kept->modified.tv_sec, old_modified.tv_sec) << other;
    }
}

}  // namespace
}  // namespace tarvelo::phototowebp
