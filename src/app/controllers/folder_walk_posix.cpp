#include "app/controllers/folder_walk.h"

#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::folder_walk {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Lists an open folder, which the stream takes over, entering subfolders as they are met. Subfolders are
// opened relative to their parent and never through a link, so a folder swapped for a link while the walk
// runs is not entered either. `prefix` holds the folder's path with a trailing separator; it is extended
// for each subfolder and restored afterwards.
void walk_open_folder(int descriptor, std::string& prefix, const EntryVisitor& visit) {
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(descriptor));
    if (!dir) {
        close(descriptor);
        return;
    }
    // A read error ends this folder's listing; what was met so far stays gathered.
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        const NameView name_view(name);
        visit(prefix, name_view);
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder = fstatat(dirfd(dir.get()), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (!folder) {
            continue;
        }
        const int child = openat(dirfd(dir.get()), name, folder_flags | O_NOFOLLOW);
        if (child < 0) {
            continue;  // cannot be listed: passed over
        }
        const std::size_t length = prefix.size();
        prefix.append(name_view).push_back('/');
        walk_open_folder(child, prefix, visit);
        prefix.resize(length);
    }
}

}  // namespace

void walk(const std::filesystem::path& top, const EntryVisitor& visit) {
    const int descriptor = open(top.c_str(), folder_flags);
    if (descriptor < 0) {
        return;
    }
    std::string prefix = top.native();
    if (prefix.empty() || prefix.back() != '/') {
        prefix.push_back('/');
    }
    walk_open_folder(descriptor, prefix, visit);
}

}  // namespace tarvelo::folder_walk
