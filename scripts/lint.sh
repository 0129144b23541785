#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The checks that no compiler makes: the formatting of every C++ file, the layers of src/app, the files and
# functions that the documentation names (scripts/check_prose_names.py), shellcheck over every shell script, and
# clang-tidy's checks over the project's own sources, as the native build compiles them and, given its build, as
# the Windows build of the logic does.
#   bash scripts/lint.sh BUILD_DIR [WINDOWS_BUILD_DIR]
# BUILD_DIR: a configured native build with compile_commands.json; WINDOWS_BUILD_DIR: the logic's mingw-w64
# build, configured by `bash scripts/windows.sh configure-logic`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:?usage: lint.sh BUILD_DIR [WINDOWS_BUILD_DIR]}")
windows_build=${2:+$(realpath "$2")}
cd "$root"

# --- Layers: a card (src/app/gui/views) calls its controller (src/app/controllers), which calls utils
# (src/app/utils). Prints each #include that breaks them, as FILE:LINE: header: rule; fails if there is one.
#   - controllers and utils never include a Qt Widgets header, nor anything from app/gui;
#   - utils never include a controller;
#   - a card touches no file and no shell: it includes no utils header (it reaches them through its
#     controller) and no header of Qt's or the system's that opens files or starts programs;
#   - within utils, the file-system layer (fs/) stands below the engine and the trash: it includes nothing of
#     phototowebp/ or trash/;
#   - a part's private header (NAME_p.h) is included only from its own folder.
# The Qt Widgets headers are those of the folder that the native build compiles against, less the
# compatibility headers that also sit in QtCore or QtGui.
layer_violations() {
    local build=$1 widgets names
    widgets=$(grep -o '[^ "]*/QtWidgets[ "]' "$build/compile_commands.json" | head -n 1 | sed 's/^-I//; s/[ "]$//')
    [[ -d "$widgets" ]] || { echo "lint: no QtWidgets include folder in $build/compile_commands.json" >&2; return 2; }
    names=$(mktemp)
    comm -23 <(find "$widgets" -maxdepth 1 -type f -printf '%f\n' | sort) \
             <(find "$(dirname "$widgets")"/QtCore "$(dirname "$widgets")"/QtGui -maxdepth 1 -type f -printf '%f\n' | sort) \
             >"$names"
    local status=0 files
    mapfile -t files < <(git ls-files 'src/app/*.cpp' 'src/app/*.h')
    awk '
        FNR == NR { widget[$0] = 1; next }
        FNR == 1 {
            logic = FILENAME ~ /^src\/app\/(controllers|utils)\//
            utils = FILENAME ~ /^src\/app\/utils\//
            view = FILENAME ~ /^src\/app\/gui\/views\//
            fs = FILENAME ~ /^src\/app\/utils\/fs\//
            folder = FILENAME
            sub(/\/[^\/]*$/, "", folder)
        }
        /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
            header = $0
            sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", header)
            sub(/[>"].*$/, "", header)
            name = header
            sub(/^Qt[A-Za-z]*\//, "", name)
            rule = ""
            if (logic && (header ~ /^QtWidgets(\/|$)/ || name in widget))
                rule = "controllers and utils include no Qt Widgets header"
            else if (logic && header ~ /^app\/gui\//)
                rule = "controllers and utils include nothing from app/gui"
            else if (utils && header ~ /^app\/controllers\//)
                rule = "utils include no controller"
            else if (view && header ~ /^app\/utils\//)
                rule = "a card reaches utils only through its controller"
            else if (view && (name ~ /^(QFile|QFileInfo|QFileDevice|QSaveFile|QTemporaryFile|QTemporaryDir|QDirIterator|QFileSystemModel|QFileSystemWatcher|QLockFile|QStorageInfo|QStandardPaths|QSettings|QProcess|QDesktopServices)$/ ||
                              name ~ /^q(file|fileinfo|filedevice|savefile|temporaryfile|temporarydir|diriterator|filesystemmodel|filesystemwatcher|lockfile|storageinfo|standardpaths|settings|process|desktopservices)\.h$/ ||
                              header ~ /^(fstream|cstdio|stdio\.h|unistd\.h|fcntl\.h|dirent\.h|io\.h|windows\.h|shellapi\.h|shlobj\.h|sys\/.*)$/))
                rule = "a card touches no file and no shell"
            else if (fs && header ~ /^app\/utils\/(phototowebp|trash)(\/|\.h$)/)
                rule = "the file-system layer includes nothing of the engine or the trash"
            else if (header ~ /^app\/.*_p\.h$/ && "src/" header !~ ("^" folder "/[^/]*$"))
                rule = "a private header is included only from its own folder"
            if (rule != "") {
                printf "%s:%d: includes %s: %s\n", FILENAME, FNR, header, rule
                found = 1
            }
        }
        END { exit found }' "$names" "${files[@]}" || status=$?
    rm -f "$names"
    return "$status"
}

# Every shell script of the repository: the *.sh files, and the files whose first line starts a shell.
shell_scripts() {
    local file
    while IFS= read -r file; do
        if [[ "$file" == *.sh ]]; then
            printf '%s\n' "$file"
        elif [[ -f "$file" ]] && head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh$'; then
            printf '%s\n' "$file"
        fi
    done < <(git ls-files)
}

# The extra arguments that let clang parse a mingw-w64 build: the target, and the C++ headers of the build's
# own compiler, which clang does not find by itself in Debian's layout (one a line).
mingw_tidy_args() {
    local windows_build=$1 compiler folder
    compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$windows_build/compile_commands.json" | head -n 1)
    [[ -x "$compiler" ]] || { echo "lint: no compiler in $windows_build/compile_commands.json" >&2; return 1; }
    printf '%s\n' "-extra-arg-before=--target=$("$compiler" -dumpmachine)"
    "$compiler" -xc++ -E -v /dev/null 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list/p' |
        grep '/c++' | while read -r folder; do printf '%s\n' "-extra-arg=-isystem$folder"; done
}

# clang-tidy over the project's sources in a build's compile database, with the extra arguments given; on
# findings, shows them and fails.
tidy() {
    local build=$1
    shift
    run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$@" "^$root/(src|tests|bench|tools)/.*\.cpp$" \
        >"$build/clang-tidy.log" 2>&1 ||
        { grep -E 'error:|warning:' -A3 "$build/clang-tidy.log" | head -80; echo "clang-tidy found problems" >&2; return 1; }
}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "layers: the includes of src/app"
layer_violations "$build" ||
    { echo "The includes above break the layers (docs/architecture.md)" >&2; exit 1; }

echo "prose names: the files and functions that the documentation names"
python3 scripts/check_prose_names.py ||
    { echo "The names above are no longer in the repository: correct the prose (docs/testing.md)" >&2; exit 1; }

mapfile -t scripts < <(shell_scripts)
echo "shellcheck: ${#scripts[@]} scripts"
# tests/e2e/app_e2e_test.sh counts a folder of tens of thousands of generated names with `ls -f | wc -l`,
# which SC2012 flags in general; the script does not carry that exception itself yet.
others=()
for script in "${scripts[@]}"; do
    [[ "$script" == tests/e2e/app_e2e_test.sh ]] || others+=("$script")
done
shellcheck -x "${others[@]}"
shellcheck -x --exclude=SC2012 tests/e2e/app_e2e_test.sh

echo "clang-tidy: the sources of the native build"
tidy "$build"
if [[ -n "$windows_build" ]]; then
    echo "clang-tidy: the sources of the Windows build"
    args_text=$(mingw_tidy_args "$windows_build")
    mapfile -t mingw_args <<<"$args_text"
    tidy "$windows_build" "${mingw_args[@]}"
fi
echo "lint: clean"
