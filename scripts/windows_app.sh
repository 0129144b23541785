# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The whole app for Windows, sourced by scripts/tarvelo.sh for its `windows` command: Tarvelo.exe cross-built
# with mingw-w64 against the static Qt and libwebp that scripts/mingw_dependencies.sh builds from Debian's
# sources, its test suite and the real executable under Wine, and the two files handed out in dist/: a zip
# and an NSIS installer, the installer tried under Wine.
windows_app_build="$root/build-windows-app"

# Configures and builds Tarvelo.exe, its tests and the programs of bench/windows_bench.sh against the static libraries in the prefix given. Qt's
# toolchain file finds Qt and libwebp there and loads the project's own mingw-w64 toolchain; the host tools
# (moc, rcc, uic) are Debian's Qt of the same version.
build_windows_app() {
    local prefix=$1
    cmake -S "$root" -B "$windows_app_build" -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
          -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQT_HOST_PATH=/usr \
          -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_WARNINGS_AS_ERRORS=ON
    cmake --build "$windows_app_build" --parallel "$(nproc)"
}

# The suite under Wine (the GUI cards offscreen), then the real Tarvelo.exe with Qt's Windows platform on a
# virtual display; its picture goes to docs/.
test_windows_app() {
    in_fresh_wine_home ctest --test-dir "$windows_app_build" --output-on-failure --parallel "$(nproc)"
    on_display_in_fresh_wine_home bash "$root/tests/e2e/windows_app_e2e_test.sh" "$windows_app_build/src/Tarvelo.exe" \
        "$windows_app_build"
    cp "$windows_app_build/windows-window.png" "$root/docs/window-windows.png"
}

# A command on a virtual display, in a disposable Wine home booted on that display.
on_display_in_fresh_wine_home() {
    xvfb-run -a -s '-screen 0 1280x800x24' \
        bash -c 'source "$0/cmake/wine-home.sh" && in_fresh_wine_home "$@"' "$root" "$@"
}

# The licences of everything linked into Tarvelo.exe, as their source trees give them.
write_third_party() {
    local prefix=$1 out=$2 component file
    {
        echo "Tarvelo.exe links the following software statically. Their licences follow, as their sources give them."
        for component in "$prefix"/licenses/*/; do
            for file in "$component"*; do
                printf '\n\n==== %s: %s ====\n\n' "$(basename "$component")" "$(basename "$file")"
                cat "$file"
            done
        done
    } | sed 's/$/\r/' >"$out"
}

# dist/tarvelo-<version>-windows-x64.zip and dist/tarvelo-<version>-windows-x64-setup.exe.
package_windows_app() {
    local prefix=$1 version stage name
    version=$(sed -n 's/^project(Tarvelo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
    name="tarvelo-$version-windows-x64"
    stage="$windows_app_build/stage/$name"
    rm -rf "$windows_app_build/stage"
    mkdir -p "$stage" "$root/dist"
    windows_exe="$stage/Tarvelo.exe"
    x86_64-w64-mingw32-strip -o "$windows_exe" "$windows_app_build/src/Tarvelo.exe"
    sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
    write_third_party "$prefix" "$stage/THIRD-PARTY.txt"

    windows_zip="$root/dist/$name.zip"
    rm -f "$windows_zip"
    (cd "$windows_app_build/stage" && cmake -E tar cf "$windows_zip" --format=zip "$name")

    windows_installer="$root/dist/$name-setup.exe"
    local installed_kb
    installed_kb=$(du -sk "$stage" | cut -f1)
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$windows_installer" \
             -DICON="$windows_app_build/src/tarvelo.ico" -DESTIMATED_KB="$installed_kb" \
             "$root/packaging/windows/tarvelo.nsi"
}

# Installs silently under Wine, checks the executable, the shortcut and the "Apps & features" entry, starts
# the installed app until its window shows, uninstalls silently and checks that nothing is left.
try_windows_installer() {
    on_display_in_fresh_wine_home bash "$root/packaging/windows/try_installer.sh" "$windows_installer"
}

print_windows_sizes() {
    local file
    for file in "$windows_exe" "$windows_zip" "$windows_installer"; do
        printf '%8s  %s\n' "$(numfmt --to=iec --suffix=B "$(stat -c %s "$file")")" "${file#"$root"/}"
    done
}
