// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <deque>
#include <utility>

#include "app/utils/fs/file_tree_p.h"

// The one walk and the one removal of a tree, with the guards that judge each entry, over the primitives that
// each platform gives.
namespace tarvelo::file_tree {
namespace {

// The folders from a walk's top down to the one being worked on, each read from its listing as the work goes.
// Subfolders are opened relative to their parent, as themselves and never through a link, and only
// on the top's file system unless `other_file_systems` lets them be entered.
class Traversal {
public:
    enum class Entered { yes, not_folder, other_file_system, refused };

    // Starts at `folder`, which lies at `place`; `prefix` is its path with a trailing separator, or empty; `name`
    // is its name in its parent. A listing of it that cannot be read to its end makes the traversal `failed`.
    Entered start(OpenFolder folder, const Place& place, Name prefix, Name name,
                  OtherFileSystems other_file_systems = OtherFileSystems::pass_over) {
        prefix_ = std::move(prefix);
        other_file_systems_ = other_file_systems;
        return push(std::move(folder), place, std::move(name), Unreadable::fail);
    }

    // Opens the listed entry of the innermost folder as a folder and makes it the innermost one.
    Entered enter(const ListedEntry& entry, Purpose purpose, Unreadable unreadable) {
        Subfolder child = open_subfolder(folder(), entry.name, &entry, purpose);
        switch (child.outcome) {
            case SubfolderOutcome::opened:
                break;
            case SubfolderOutcome::not_folder:
                return Entered::not_folder;
            case SubfolderOutcome::failed:
                missed_a_folder_ = true;
                return Entered::refused;
            default:
                // A folder the user may not read, or one gone since the listing, hides nothing a later walk sees.
                return Entered::refused;
        }
        if (other_file_systems_ == OtherFileSystems::pass_over && !child.place.same_mount(stack_.front().place)) {
            return Entered::other_file_system;
        }
        return push(std::move(child.folder), child.place, entry.name, unreadable);
    }

    // Goes back from the innermost folder to its parent and hands the folder over; nothing when the parent
    // cannot be found again, which ends the traversal.
    std::optional<OpenFolder> leave() {
        Frame& child = stack_.back();
        if (stack_.size() >= 2) {
            Frame& parent = stack_[stack_.size() - 2];
            if (!is_open(parent.folder)) {
                auto found = find_parent_again(ref_of(child.folder), parent.place);
                if (!found) {
                    stack_.clear();
                    return std::nullopt;
                }
                parent.folder = std::move(*found);
                parent.ref = ref_of(parent.folder);
            }
        }
        OpenFolder folder = std::move(child.folder);
        prefix_.resize(child.prefix_length);
        stack_.pop_back();
        return folder;
    }

    // The next entry of the innermost folder, or null when its listing is done or could not be read further.
    // The entry stays valid while the folders below it are entered.
    const ListedEntry* next() {
        Frame& frame = stack_.back();
        const ListedEntry* entry = frame.listing.next(frame.folder);
        if (entry == nullptr && frame.listing.failed()) {
            missed_a_folder_ = true;
            failed_ = failed_ || frame.unreadable == Unreadable::fail;
        }
        return entry;
    }

    // True once a folder whose listing had to be read whole (the top, or any with Unreadable::fail) could not be.
    bool failed() const { return failed_; }

    // True once a folder below the top could not be read for a fault (an I/O error, no descriptors left): what
    // it holds is unknown, and may show in a later walk.
    bool missed_a_folder() const { return missed_a_folder_; }
    std::size_t depth() const { return stack_.size(); }
    FolderRef folder() const { return stack_.back().ref; }
    const Place& place() const { return stack_.back().place; }
    const Name& folder_name() const { return stack_.back().name; }
    NameView prefix() const { return prefix_; }

private:
    struct Frame {
        OpenFolder folder;
        FolderRef ref;  // the folder's, asked for at every entry
        Place place;
        Listing listing;
        Unreadable unreadable;
        std::size_t prefix_length = 0;  // of the prefix before this folder's name was added
        Name name;                      // in its parent
    };

    Entered push(OpenFolder folder, const Place& place, Name name, Unreadable unreadable) {
        const FolderRef ref = ref_of(folder);
        if (stack_.size() > open_levels) {
            // The rest of the parent's listing is kept before its stream goes.
            Frame& parent = stack_.back();
            parent.listing.keep_rest(parent.folder);
            parent.folder = OpenFolder{};
        }
        Frame frame{std::move(folder), ref, place, {}, unreadable, prefix_.size(), std::move(name)};
        if (!stack_.empty()) {
            prefix_.append(frame.name).push_back(std::filesystem::path::preferred_separator);
        }
        stack_.push_back(std::move(frame));
        return Entered::yes;
    }

    std::deque<Frame> stack_;  // which moves no frame as it grows, so that an entry handed out stays where it is
    Name prefix_;
    OtherFileSystems other_file_systems_ = OtherFileSystems::pass_over;
    bool missed_a_folder_ = false;
    bool failed_ = false;
};

WalkEnd run_walk(Traversal& traversal, const WalkRules& rules, const WalkVisitor& visit) {
    const bool fail = rules.unreadable == Unreadable::fail;
    bool missed_an_entry = false;  // one whose kind could not be read, so that it was never looked into
    EntryStatus status;
    while (traversal.depth() > 0) {
        const ListedEntry* entry = traversal.next();
        if (entry == nullptr) {
            if (traversal.failed() || !traversal.leave()) {
                return WalkEnd::failed;
            }
            continue;
        }
        const EntryLook look = look_at(traversal.folder(), traversal.place(), *entry, rules.read_file_status, status);
        if (look.unreadable) {
            if (fail) {
                return WalkEnd::failed;
            }
            missed_an_entry = missed_an_entry || look.kind_unknown;
        }
        const EntryStatus* file_status = look.has_status ? &status : nullptr;
        const WalkEntry met{traversal.prefix(), entry->name, look.kind, file_status, traversal.depth() - 1};
        if (!visit(met)) {
            return WalkEnd::stopped;
        }
        if (look.kind == EntryKind::folder && (!rules.enters || rules.enters(met))) {
            const auto entered = traversal.enter(*entry, Purpose::walk, rules.unreadable);
            if (fail && (entered == Traversal::Entered::refused || entered == Traversal::Entered::not_folder)) {
                return WalkEnd::failed;  // swapped or unreadable since the listing: the tree cannot be vouched for
            }
        }
    }
    return missed_an_entry || traversal.missed_a_folder() ? WalkEnd::incomplete : WalkEnd::finished;
}

// Removes the tree that the traversal starts at, deepest entries first; each folder is removed on the way back
// up only if it is empty by then. True when the top is gone.
bool remove_traversed(Traversal& traversal, FolderRef parent, const RemovalRule& may_remove) {
    while (true) {
        const ListedEntry* entry = traversal.next();
        if (entry == nullptr) {
            if (traversal.failed()) {
                return false;  // the top's listing broke off: what it still holds is unknown
            }
            const Name name = traversal.folder_name();
            const bool is_top = traversal.depth() == 1;
            auto folder = traversal.leave();
            if (!folder) {
                return false;
            }
            const bool gone = remove_emptied_folder(std::move(*folder), is_top ? parent : traversal.folder(), name);
            if (is_top) {
                return gone;
            }
            continue;
        }
        // A folder is entered whether or not its parent lets it be deleted (a read-only folder's subfolders
        // may still be emptied).
        if (may_be_folder(*entry) &&
            traversal.enter(*entry, Purpose::removal, Unreadable::pass_over) != Traversal::Entered::not_folder) {
            continue;  // entered, or kept: another file system or unreadable
        }
        if (remove_listed_entry(traversal.folder(), *entry, may_remove) == ListedRemoval::found_folder) {
            traversal.enter(*entry, Purpose::removal, Unreadable::pass_over);
        }
    }
}

}  // namespace

WalkEnd walk_from(std::optional<OpenFolder> top, Name prefix, const WalkRules& rules, const WalkVisitor& visit) {
    const auto place = top ? place_of(ref_of(*top)) : std::nullopt;
    Traversal traversal;
    if (!place || traversal.start(std::move(*top), *place, std::move(prefix), {}, rules.other_file_systems) !=
                      Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

bool remove_tree_in(FolderRef parent, const Name& name, const RemovalRule& may_remove) {
    Subfolder child = open_subfolder(parent, name, nullptr, Purpose::removal);
    switch (child.outcome) {
        case SubfolderOutcome::opened:
            break;
        case SubfolderOutcome::missing:
            return true;
        case SubfolderOutcome::not_folder:
            return remove_as_itself(parent, name, may_remove);  // a link (to a folder, or swapped in) or a file
        default:
            return false;
    }
    const auto own = place_of(parent);
    if (!own || !child.place.same_mount(*own)) {
        return false;  // another file system mounted here is left alone
    }
    Traversal traversal;
    if (traversal.start(std::move(child.folder), child.place, {}, name) != Traversal::Entered::yes) {
        return false;
    }
    return remove_traversed(traversal, parent, may_remove);
}

WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit) {
    // The entries' paths are built on `top` as given, in native form, so that they read as the user's own.
    return walk_from(open_walk_top(top), entry_prefix(top), rules, visit);
}

}  // namespace tarvelo::file_tree
