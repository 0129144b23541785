#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the static libraries of the Windows build of the app for x86_64-w64-mingw32 (posix threads) from
# Debian's own source packages, with Debian's patches applied: qtbase (Core, Gui, Widgets, Test and the Windows
# platform plugin), the TIFF plugin of qtimageformats, and libwebp with cwebp.exe. Everything goes into a cache
# folder outside the checkout, keyed by the source versions:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelo/mingw-qt-<qt version>-webp-<libwebp version>
# The last line on stdout is that prefix; build output goes to log files, progress to stderr. A second run
# with the same versions finds the stamp <prefix>/.complete and only prints the prefix.
#
#   prefix=$(bash scripts/mingw_dependencies.sh | tail -n 1)
#
# A project is configured against it through Qt's toolchain file, which finds Qt in the prefix, takes the host
# tools from Debian's Qt (QT_HOST_PATH=/usr) and loads the mingw-w64 toolchain named, told the prefix:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
#         -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DTARVELO_MINGW_PREFIX="$prefix"
# (scripts/windows.sh does this).
#
# The source packages are pinned: scripts/mingw_sources.sha256 names each one's .dsc with its SHA-256, and
# dpkg-source checks every tarball and patch against the .dsc as it unpacks, so no other byte is built. When
# Debian replaces a version (a security update), the build stops and says so; then
#   bash scripts/mingw_dependencies.sh --pin
# writes the versions that Debian offers now into that file, to be reviewed and committed.
#
# Sourced, it only defines mingw_dependencies (which prints the prefix the same way) and mingw_qt_host_options.
# TARVELO_MINGW_KEEP_BUILD=1 keeps the sources and build trees after a successful build. With ccache on the
# machine every compiler call goes through it, so that a build of the same sources again (another recipe, a
# prefix removed) takes minutes.
set -euo pipefail

mingw_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/packages.sh
source "$mingw_root/scripts/packages.sh"

mingw_target=x86_64-w64-mingw32
mingw_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvelo
# Raised when the way the libraries are configured changes, so that a cached prefix is built again.
mingw_recipe=7
mingw_source_packages=(qt6-base qt6-imageformats libwebp)
mingw_pins=$mingw_root/scripts/mingw_sources.sha256

mingw_log() {
    printf '[mingw-deps] %s\n' "$*" >&2
}

# Runs a command with its output in a log file; on failure shows the end of that log.
mingw_logged() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        mingw_log "failed: $* (log: $log)"
        tail -n 60 "$log" >&2
        return 1
    fi
}

# Runs one step, timing it, unless an earlier run already finished it for the same prefix.
mingw_step() {
    local name=$1 start=$SECONDS
    shift
    if [[ -e "$mingw_work/done/$name" ]]; then
        mingw_log "$name: done before"
        return 0
    fi
    mingw_log "$name: starting"
    "$@"
    mkdir -p "$mingw_work/done"
    touch "$mingw_work/done/$name"
    mingw_log "$name: done in $((SECONDS - start)) s"
}

# --- Debian's source packages, through an apt state of our own: the machine's sources turned into deb-src
# entries, with lists and cache kept in the cache folder so that the system's apt is left as it is.
mingw_apt_state=$mingw_cache/apt
mingw_apt_options=(-o "Dir::State::Lists=$mingw_apt_state/lists" -o Dir::Etc::SourceList=/dev/null
                   -o "Dir::Etc::SourceParts=$mingw_apt_state/sources.list.d" -o "Dir::Cache=$mingw_apt_state/cache"
                   -o APT::Sandbox::User=root)

# The deb822 stanzas of the machine's sources for the release it runs (others, such as a vendor's own
# repository, often publish no sources), as deb-src.
mingw_deb822_sources() {
    local codename=$1
    shift
    awk -v codename="$codename" '
        function flush() {
            if (stanza != "" && types ~ /(^| )deb( |$)/ && suites ~ ("(^| )" codename "([- ]|$)"))
                printf "%sTypes: deb-src\n\n", stanza
            stanza = ""; types = ""; suites = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); next }
        /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
        { stanza = stanza $0 "\n" }
        END { flush() }' "$@"
}

# The one-line entries of the machine's sources for the release it runs, as deb-src.
mingw_one_line_sources() {
    local codename=$1
    shift
    awk -v codename="$codename" '
        $1 != "deb" { next }
        {
            suite = ($2 ~ /^\[/) ? "" : $3
            for (i = 2; i <= NF; i++) if ($i ~ /\]$/) { suite = $(i + 2); break }
            if (suite ~ ("^" codename "([-/]|$)")) { $1 = "deb-src"; print }
        }' "$@"
}

mingw_write_sources() {
    local codename parts=() lists=()
    # shellcheck source=/dev/null
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$codename" ]] || { mingw_log "/etc/os-release names no release"; return 1; }
    shopt -s nullglob
    parts=(/etc/apt/sources.list.d/*.sources)
    lists=(/etc/apt/sources.list.d/*.list)
    shopt -u nullglob
    [[ -f /etc/apt/sources.list ]] && lists=(/etc/apt/sources.list "${lists[@]}")
    mkdir -p "$mingw_apt_state/sources.list.d" "$mingw_apt_state/lists/partial" \
             "$mingw_apt_state/cache/archives/partial"
    local sources="$mingw_apt_state/sources.list.d/debian-src.sources"
    local list="$mingw_apt_state/sources.list.d/debian-src.list"
    : >"$sources"
    : >"$list"
    ((${#parts[@]} == 0)) || mingw_deb822_sources "$codename" "${parts[@]}" >"$sources"
    ((${#lists[@]} == 0)) || mingw_one_line_sources "$codename" "${lists[@]}" >"$list"
    [[ -s "$sources" || -s "$list" ]] || { mingw_log "no apt source for $codename to derive deb-src from"; return 1; }
}

mingw_apt() {
    env DEBIAN_FRONTEND=noninteractive "$1" "${mingw_apt_options[@]}" "${@:2}"
}

# The lists are fetched once; remove $mingw_apt_state to see newer source versions.
mingw_update_lists() {
    if ! compgen -G "$mingw_apt_state/lists/*Sources*" >/dev/null; then
        mingw_write_sources
        mingw_log "fetching the source package lists"
        mingw_logged "$mingw_cache/apt-update.log" mingw_apt apt-get update
    fi
}

# The .dsc that apt-get source would fetch for a package (or package=version): "<sha256>  <file name>".
mingw_offered_dsc() {
    mingw_apt apt-get source --only-source --print-uris "$1" 2>/dev/null |
        awk '$2 ~ /\.dsc$/ && $4 ~ /^SHA256:/ { print substr($4, 8) "  " $2; exit }'
}

# The pinned version of a package, from the name of its .dsc in the pins.
mingw_pinned_version() {
    local dsc
    dsc=$(awk -v p="$1" '$2 ~ ("^" p "_.*\\.dsc$") { print $2; exit }' "$mingw_pins")
    [[ -n "$dsc" ]] || { mingw_log "$1 is not pinned in $mingw_pins"; return 1; }
    dsc=${dsc#"$1"_}
    printf '%s\n' "${dsc%.dsc}"
}

# Stops unless Debian's lists still offer each pinned .dsc, with the same checksum.
mingw_check_pins_offered() {
    local package offered
    for package in "${mingw_source_packages[@]}"; do
        offered=$(mingw_offered_dsc "$package=${mingw_versions[$package]}")
        if ! grep -qxF -- "$offered" "$mingw_pins"; then
            mingw_log "Debian no longer offers $package ${mingw_versions[$package]} as pinned in $mingw_pins;" \
                      "bash scripts/mingw_dependencies.sh --pin takes the versions it offers now"
            return 1
        fi
    done
}

# Writes the pins from what Debian's lists offer now.
mingw_pin() {
    local package lines=()
    mingw_update_lists
    for package in "${mingw_source_packages[@]}"; do
        lines+=("$(mingw_offered_dsc "$package")")
        [[ -n "${lines[-1]}" ]] || { mingw_log "no source package $package in the lists"; return 1; }
    done
    printf '%s\n' "${lines[@]}" >"$mingw_pins"
    mingw_log "pinned in $mingw_pins:"
    sed 's/^/[mingw-deps]   /' "$mingw_pins" >&2
}

# 6.4.2+dfsg-10 -> 6.4.2, 1:1.2.4-0.2+deb12u1 -> 1.2.4
mingw_upstream_version() {
    local version=${1#*:}
    version=${version%-*}
    printf '%s\n' "${version%%[+~]*}"
}

mingw_fetch_sources() {
    rm -rf "$mingw_work/src"
    mkdir -p "$mingw_work/src"
    local package
    for package in "${mingw_source_packages[@]}"; do
        (cd "$mingw_work/src" &&
         mingw_logged "$mingw_work/logs/source-$package.log" \
             mingw_apt apt-get source --only-source "$package=${mingw_versions[$package]}")
    done
    # apt checked the files against the signed lists; this holds them to the pins as well.
    (cd "$mingw_work/src" && sha256sum --quiet --strict -c "$mingw_pins") >&2
}

# The unpacked tree of a source package: <package>-<upstream version>, as dpkg-source names it.
mingw_source_dir() {
    local dirs=("$mingw_work/src/$1"-*/)
    [[ -d "${dirs[0]}" ]] || { mingw_log "no unpacked source of $1"; return 1; }
    printf '%s\n' "${dirs[0]%/}"
}

# --- The cross builds.

# The project's toolchain, copied into the prefix: Qt's qt.toolchain.cmake remembers the toolchain that Qt was
# built with and loads it for every project that names no other, and the checkout that built the prefix may be
# gone by then. These builds run nothing under Wine (an empty emulator) and search the prefix too.
mingw_install_toolchain() {
    mkdir -p "$(dirname "$mingw_toolchain")"
    cp "$mingw_root/cmake/mingw-w64-x86_64.cmake" "$mingw_toolchain"
}

# Settings shared by every CMake build here: static, release, Ninja, installed into the prefix.
# The work folder is mapped to a fixed name in what the compiler writes (assertion texts, file names), so the
# libraries do not depend on where the cache lies.
mingw_cmake_common=()
mingw_set_cmake_common() {
    local map="-ffile-prefix-map=$mingw_work=/usr/src/tarvelo-mingw"
    mingw_cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$mingw_prefix"
                        -DTARVELO_MINGW_PREFIX="$mingw_prefix" -DCMAKE_CROSSCOMPILING_EMULATOR=
                        "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map")
    if command -v ccache >/dev/null; then
        mingw_cmake_common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        # Qt compiles against precompiled headers, which ccache caches only when told that their time macros
        # and the times of freshly generated headers do not matter (Qt's sources use no __DATE__ or __TIME__).
        export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        # The compiler's own dependency list keys the cache: no extra preprocessor run for a miss (13% of each
        # compilation of Qt's).
        export CCACHE_DEPEND=1
    fi
}

# Builds and installs a configured tree, gently: the machine is shared.
mingw_build_install() {
    local build=$1 name=$2
    mingw_logged "$mingw_work/logs/$name-build.log" nice cmake --build "$build" --parallel "$(nproc)"
    mingw_logged "$mingw_work/logs/$name-install.log" cmake --install "$build"
}

# The host tools (moc, rcc, uic and Qt's CMake files for them) are Debian's own Qt of the same version. Prints,
# one a line, the options that point a cross build of Qt, or of a project that uses it, at them (dpkg-dev).
mingw_qt_host_options() {
    local multiarch
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    printf '%s\n' -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$multiarch/cmake"
}
mingw_qt_host=()

# qtbase: Core, Gui, Widgets, Test and the Windows platform plugin, with the third-party libraries that Qt
# bundles (static, nothing to ship beside the program). Only what the app uses is built, which keeps a first build
# within 15 minutes on two cores:
# - OpenGL is off as a whole (INPUT_opengl=no): with the opengl feature alone off, opengl_dynamic stays on and still
#   defines QT_OPENGL_DYNAMIC for the platform plugin. Tablet events need wintab, which Debian's source lacks.
# - No Direct2D platform, no Windows Vista style (the app draws with Fusion), no ICO reader (the icon is a resource).
#   Without Direct2D, Qt 6.4 builds no DirectWrite font database, which its Windows platform still asks for when
#   DirectWrite 3 is on: that goes too (the GDI font database is Qt's default anyway).
# - HarfBuzz stays, although the app's own texts need no shaping: the paths it shows are the user's, in any
#   script (Arabic, Devanagari, emoji sequences), which only HarfBuzz shapes in Qt 6.
# - Of the widgets, those that neither the cards, nor the message boxes, nor Qt's own file dialog (the app's
#   pickers) use: graphics view, MDI, calendars, spin boxes, tabs, the status bar, the other dialogs (drag and
#   drop stays: Qt 6.4 does not build without it). Of Core, the calendars other than the Gregorian one, processes,
#   shared memory and semaphores.
# - Qt builds Core and Gui with -O3 unless told to keep the build type's flags: here they are -O2 like the rest,
#   which compiles in less time.
mingw_build_qtbase() {
    local source build=$mingw_work/build/qtbase
    source=$(mingw_source_dir qt6-base)
    mingw_logged "$mingw_work/logs/qtbase-configure.log" \
        cmake -S "$source" -B "$build" "${mingw_cmake_common[@]}" -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
            "${mingw_qt_host[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
            "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
            -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON \
            -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
            -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
            -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF \
            -DFEATURE_vulkan=OFF \
            -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
            -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
            -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF \
            -DFEATURE_system_libb2=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
            -DFEATURE_fontconfig=OFF -DFEATURE_accessibility_atspi_bridge=OFF \
            -DFEATURE_png=ON -DFEATURE_jpeg=ON -DFEATURE_gif=ON -DFEATURE_ico=OFF \
            -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_style_windowsvista=OFF \
            -DFEATURE_style_fusion=ON -DFEATURE_accessibility=ON \
            -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF \
            -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_dockwidget=OFF -DFEATURE_toolbox=OFF \
            -DFEATURE_undoview=OFF -DFEATURE_wizard=OFF -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF \
            -DFEATURE_colordialog=OFF -DFEATURE_errormessage=OFF -DFEATURE_splashscreen=OFF -DFEATURE_lcdnumber=OFF \
            -DFEATURE_dial=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_columnview=OFF \
            -DFEATURE_datawidgetmapper=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_tablewidget=OFF \
            -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_sessionmanager=OFF \
            -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_undocommand=OFF \
            -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_jalalicalendar=OFF -DFEATURE_hijricalendar=OFF \
            -DFEATURE_islamiccivilcalendar=OFF -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF \
            -DFEATURE_process=OFF -DFEATURE_progressbar=OFF -DFEATURE_progressdialog=OFF -DFEATURE_inputdialog=OFF \
            -DFEATURE_spinbox=OFF -DFEATURE_tabbar=OFF -DFEATURE_tabwidget=OFF -DFEATURE_statusbar=OFF \
            -DFEATURE_treewidget=OFF -DFEATURE_listwidget=OFF -DFEATURE_textbrowser=OFF -DFEATURE_scroller=OFF \
            -DFEATURE_effects=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
    mingw_build_install "$build" qtbase
}

# qtimageformats: the TIFF plugin alone, with the libtiff that it bundles. Configured through the prefix's
# qt.toolchain.cmake (what qt-cmake does), which loads the toolchain above and finds Qt in the prefix. No system
# library is looked for: a libwebp already in the prefix would otherwise be found, and fail Qt's promotion of
# its Threads::Threads to a global target. The TGA, WBMP and ICNS plugins have no switch: built, then removed.
mingw_build_qtimageformats() {
    local source build=$mingw_work/build/qtimageformats
    source=$(mingw_source_dir qt6-imageformats)
    mingw_logged "$mingw_work/logs/qtimageformats-configure.log" \
        cmake -S "$source" -B "$build" "${mingw_cmake_common[@]}" \
            -DCMAKE_TOOLCHAIN_FILE="$mingw_prefix/lib/cmake/Qt6/qt.toolchain.cmake" "${mingw_qt_host[@]}" \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
            -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF -DFEATURE_webp=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF \
            -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_WrapWebP=ON \
            -DCMAKE_DISABLE_FIND_PACKAGE_WrapJasper=ON -DCMAKE_DISABLE_FIND_PACKAGE_Libmng=ON
    mingw_build_install "$build" qtimageformats
    mingw_remove_plugin qtga QTgaPlugin
    mingw_remove_plugin qwbmp QWbmpPlugin
    mingw_remove_plugin qicns QICNSPlugin
}

# Removes an installed image format plugin: a static Qt links every image format plugin that it finds into each
# program by default.
mingw_remove_plugin() {
    local file=$1 target=$2
    rm -rf "$mingw_prefix/plugins/imageformats/lib$file.a" "$mingw_prefix/plugins/imageformats/$file.prl" \
           "$mingw_prefix/plugins/imageformats/objects-Release/${target}_init" \
           "$mingw_prefix/mkspecs/modules/qt_plugin_$file.pri" "$mingw_prefix/lib/cmake/Qt6Gui/Qt6$target"*.cmake
}

# libwebp with its mux and demux libraries (animations, colour profiles and metadata) and cwebp.exe (for the
# WebP benchmark), and no other tool.
mingw_build_libwebp() {
    local source build=$mingw_work/build/libwebp
    source=$(mingw_source_dir libwebp)
    mingw_logged "$mingw_work/logs/libwebp-configure.log" \
        cmake -S "$source" -B "$build" "${mingw_cmake_common[@]}" -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
            -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_BUILD_CWEBP=ON -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
            -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
            -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF
    mingw_build_install "$build" libwebp
}

# --- Licences, for the notices that ship with the Windows build.

# Copies the licence files found at the top of a folder into <prefix>/licenses/<component>.
mingw_copy_licenses() {
    local component=$1 folder=$2 file copied=0
    mkdir -p "$mingw_prefix/licenses/$component"
    for file in "$folder"/*LICEN[CS]E* "$folder"/*licen[cs]e* "$folder"/COPYING* "$folder"/COPYRIGHT* \
                "$folder"/PATENTS* "$folder"/qt_attribution.json "$folder"/LICENSES/* "$folder"/docs/FTL.TXT; do
        [[ -f "$file" ]] || continue
        cp "$file" "$mingw_prefix/licenses/$component/"
        copied=1
    done
    ((copied)) || { mingw_log "no licence file in $folder"; return 1; }
}

mingw_collect_licenses() {
    local qtbase imageformats webp library
    qtbase=$(mingw_source_dir qt6-base)
    imageformats=$(mingw_source_dir qt6-imageformats)
    webp=$(mingw_source_dir libwebp)
    rm -rf "$mingw_prefix/licenses"
    mingw_copy_licenses qtbase "$qtbase"
    cp "$qtbase/debian/copyright" "$mingw_prefix/licenses/qtbase/debian-copyright"
    # The third-party code that the static qtbase contains on Windows (its qt_attribution.json files say which
    # licence covers what): the libraries, and the hash, easing, CBOR and colour profile code of Core and Gui.
    for library in zlib libpng libjpeg freetype harfbuzz-ng pcre2 double-conversion blake2 md4 md5 sha1 sha3 \
                   rfc6234 tinycbor easing icc; do
        [[ -d "$qtbase/src/3rdparty/$library" ]] && mingw_copy_licenses "qtbase-$library" "$qtbase/src/3rdparty/$library"
    done
    mingw_copy_licenses qtimageformats "$imageformats"
    cp "$imageformats/debian/copyright" "$mingw_prefix/licenses/qtimageformats/debian-copyright"
    mingw_copy_licenses qtimageformats-libtiff "$imageformats/src/3rdparty/libtiff"
    mingw_copy_licenses libwebp "$webp"
    cp "$webp/debian/copyright" "$mingw_prefix/licenses/libwebp/debian-copyright"
    # What mingw-w64 and GCC link into every program: the CRT, winpthreads, libgcc and libstdc++ (the latter two
    # under the GCC Runtime Library Exception).
    mkdir -p "$mingw_prefix/licenses/mingw-w64" "$mingw_prefix/licenses/gcc-runtime"
    cp /usr/share/doc/mingw-w64-common/copyright "$mingw_prefix/licenses/mingw-w64/copyright"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$mingw_prefix/licenses/gcc-runtime/copyright"
}

# --- The whole.

mingw_stamp_text() {
    local package
    printf 'recipe %s\n' "$mingw_recipe"
    printf 'target %s posix threads\n' "$mingw_target"
    dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    cat "$mingw_pins"
}

mingw_dependencies() {
    local total_start=$SECONDS package
    install_missing "${windows_app_packages[@]}" >&2
    declare -gA mingw_versions=()
    for package in "${mingw_source_packages[@]}"; do
        mingw_versions[$package]=$(mingw_pinned_version "$package")
    done
    local qt_version webp_version stamp
    qt_version=$(mingw_upstream_version "${mingw_versions[qt6-base]}")
    webp_version=$(mingw_upstream_version "${mingw_versions[libwebp]}")
    mingw_prefix=$mingw_cache/mingw-qt-$qt_version-webp-$webp_version
    mingw_work=$mingw_prefix.work
    mingw_toolchain=$mingw_prefix/lib/cmake/tarvelo-mingw-w64-x86_64.cmake
    stamp=$(mingw_stamp_text)

    if [[ -f "$mingw_prefix/.complete" && "$(cat "$mingw_prefix/.complete")" == "$stamp" ]]; then
        printf '%s\n' "$mingw_prefix"
        return 0
    fi
    # A build of other versions, or of another recipe, is not resumed but started again.
    if [[ -f "$mingw_work/versions" && "$(cat "$mingw_work/versions")" != "$stamp" ]] || [[ -f "$mingw_prefix/.complete" ]]; then
        mingw_log "rebuilding: the cached prefix is of other versions"
        rm -rf "$mingw_prefix" "$mingw_work"
    fi
    mkdir -p "$mingw_work/logs"
    printf '%s\n' "$stamp" >"$mingw_work/versions"
    mingw_log "building into $mingw_prefix (logs in $mingw_work/logs):"
    printf '%s\n' "$stamp" | sed 's/^/[mingw-deps]   /' >&2

    mingw_update_lists
    mingw_check_pins_offered
    mingw_install_toolchain
    mingw_set_cmake_common
    local qt_host_options
    qt_host_options=$(mingw_qt_host_options)
    mapfile -t mingw_qt_host <<<"$qt_host_options"
    mingw_step sources mingw_fetch_sources
    mingw_step qtbase mingw_build_qtbase
    mingw_step qtimageformats mingw_build_qtimageformats
    mingw_step libwebp mingw_build_libwebp
    mingw_step licenses mingw_collect_licenses

    if [[ "${TARVELO_MINGW_KEEP_BUILD:-0}" != 1 ]]; then
        rm -rf "$mingw_work"
    fi
    printf '%s\n' "$stamp" >"$mingw_prefix/.complete"
    mingw_log "complete in $((SECONDS - total_start)) s: $(du -sh "$mingw_prefix" | cut -f1) in $mingw_prefix"
    printf '%s\n' "$mingw_prefix"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    if [[ "${1:-}" == --pin ]]; then
        mingw_pin
    else
        mingw_dependencies "$@"
    fi
fi
