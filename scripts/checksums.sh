# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# dist/SHA256SUMS: the SHA-256 of every package in dist/, written again after each package made there.
# Sourced by scripts/tarvelo.sh (the Debian package) and scripts/windows.sh (the zip and the installer). A user
# checks the files downloaded beside it with `sha256sum -c --ignore-missing SHA256SUMS`.

# Writes SHA256SUMS in the folder given for the packages there, by name, in the C locale's order.
write_checksums() {
    local dist=$1 packages=()
    mapfile -t packages < <(cd "$dist" && find . -maxdepth 1 -type f \
        \( -name 'tarvelo_*.deb' -o -name 'tarvelo-*.zip' -o -name 'tarvelo-*-setup.exe' \) -printf '%f\n' |
        LC_ALL=C sort)
    ((${#packages[@]} > 0)) || { echo "No package in $dist to sum" >&2; return 1; }
    (cd "$dist" && sha256sum -- "${packages[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
    echo "Checksums in $dist/SHA256SUMS:"
    cat "$dist/SHA256SUMS"
}
