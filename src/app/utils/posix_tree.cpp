#include "app/utils/posix_tree.h"

#include <cerrno>

#include <unistd.h>

namespace tarvelo::posix_tree {

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::optional<std::vector<std::string>> read_names(int descriptor) {
    DirStream dir(fdopendir(descriptor));
    if (!dir) {
        close(descriptor);
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (!is_dot_or_dot_dot(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

// Unlinking comes first, as most entries are files; only what refuses as a folder is opened, without
// following links.
bool remove_entry(int parent, const char* name) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
        return true;
    }
    if (errno != EISDIR && errno != EPERM) {
        return false;
    }
    const int child = openat(parent, name, FOLDER_FLAGS | O_NOFOLLOW);
    if (child < 0) {
        if (errno == ENOENT) {
            return true;
        }
        // Swapped for a link or a file since the first try: it goes as itself.
        if (errno == ELOOP || errno == ENOTDIR) {
            return unlinkat(parent, name, 0) == 0 || errno == ENOENT;
        }
        return false;
    }
    remove_contents(child);
    close(child);
    // Whatever stayed inside keeps the folder.
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool remove_contents(int descriptor) {
    // The listing closes the descriptor it is given; this one stays open for the removals.
    const int listing = dup(descriptor);
    if (listing < 0) {
        return false;
    }
    const auto names = read_names(listing);
    if (!names) {
        return false;
    }
    bool all_gone = true;
    for (const std::string& name : *names) {
        all_gone = remove_entry(descriptor, name.c_str()) && all_gone;
    }
    return all_gone;
}

}  // namespace tarvelo::posix_tree
