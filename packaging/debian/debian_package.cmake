# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build folder makes tarvelo_<version>_amd64.deb
# (bash scripts/tarvelo.sh package builds, checks and tries it).
install(FILES ${PROJECT_SOURCE_DIR}/data/org.example.tarvelo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian keeps manual pages and changelogs compressed, reproducibly (no name or time in the header).
# The changelog's date is SOURCE_DATE_EPOCH when it is set (string(TIMESTAMP) reads it), as the package
# command sets it, and the time of configuring otherwise.
set(packaged_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaged_changelog} @ONLY)
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/data/tarvelo.1 ${packaged_changelog})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT packaging/${name}.gz
                       COMMAND gzip -9 -n -c ${source} > packaging/${name}.gz
                       DEPENDS ${source} VERBATIM)
    list(APPEND compressed_files packaging/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/tarvelo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvelo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvelo maintainers <maintainers@users.noreply.c-seed-cec46e20.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop housekeeping: empty the trash, clean Downloads, convert to WebP")
set(CPACK_PACKAGE_DESCRIPTION "Tarvelo gathers a few housekeeping utilities in one small window, with
every text in Spanish: it empties the trash, deletes the entries of the
Downloads folder older than 30 days, and converts BMP, GIF, JPEG, PNG and
TIFF images to WebP. It keeps nothing between runs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Reproducible with SOURCE_DATE_EPOCH set: CPack then gives it as the time of every member of the ar archive
# and of both tar archives, whose entries it lists sorted and owned by root:root, in gzip streams without a
# time or name. The modes are the staged files', which the package command's umask 022 fixes.
set(CPACK_DEBIAN_ARCHIVE_TYPE gnutar)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Libraries from the executable's links; Qt loads the TIFF reader as a plugin at run time, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-image-formats-plugins)
include(CPack)
