# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the files to package are staged, before the installer is made (CPACK_PRE_BUILD_SCRIPTS, set in
# packaging/windows/windows_package.cmake): writes installed_files.nsh beside the staging folder, a line
# `${TARVELO_FILE} "NAME"` for each file staged, by name, for NSIS.template.in to replace and remove one file at a
# time, each checked. The program's folder holds files only: a folder there would need its own line.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()
file(GLOB staged RELATIVE ${CPACK_TEMPORARY_DIRECTORY} LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT staged)
set(lines "")
foreach(name IN LISTS staged)
    if(IS_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/${name})
        message(FATAL_ERROR "The installer replaces and removes files one by one: ${name} is a folder")
    endif()
    string(APPEND lines "\${TARVELO_FILE} \"${name}\"\n")
endforeach()
file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/installed_files.nsh "${lines}")
