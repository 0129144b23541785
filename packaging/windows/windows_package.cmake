# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages of Tarvelo.exe, made with CPack in the app's build folder:
#   cpack -G ZIP     tarvelo-<version>-windows-x64.zip: a folder of that name with Tarvelo.exe (stripped),
#                    LICENSE.txt and THIRD-PARTY.txt
#   cpack -G NSIS    tarvelo-<version>-windows-x64-setup.exe: the installer of packaging/windows/NSIS.template.in
# (bash scripts/windows.sh release makes both and tries the installer under Wine). THIRD-PARTY.txt gathers the
# licences that scripts/mingw_dependencies.sh copied into the static libraries' prefix, TARVELO_MINGW_PREFIX.
if(NOT TARVELO_MINGW_PREFIX OR NOT IS_DIRECTORY ${TARVELO_MINGW_PREFIX}/licenses)
    message(STATUS "No Windows packages: TARVELO_MINGW_PREFIX names no prefix with licenses/ "
                   "(scripts/mingw_dependencies.sh builds one)")
    return()
endif()

# Text files as Notepad expects them: CRLF line ends.
function(tarvelo_crlf text out_var)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(packaged_dir ${CMAKE_CURRENT_BINARY_DIR}/windows-package)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
tarvelo_crlf("${license_text}" license_text)
file(WRITE ${packaged_dir}/LICENSE.txt "${license_text}")

# The licences of everything linked into Tarvelo.exe, as their source trees give them, one component a folder.
set(third_party "Tarvelo.exe links the following software statically. Their licences follow, as their sources give them.\n")
file(GLOB components LIST_DIRECTORIES true ${TARVELO_MINGW_PREFIX}/licenses/*)
foreach(component IN LISTS components)
    if(NOT IS_DIRECTORY ${component})
        continue()
    endif()
    get_filename_component(component_name ${component} NAME)
    file(GLOB component_files LIST_DIRECTORIES false ${component}/*)
    foreach(file IN LISTS component_files)
        get_filename_component(file_name ${file} NAME)
        file(READ ${file} text)
        string(APPEND third_party "\n\n==== ${component_name}: ${file_name} ====\n\n${text}")
    endforeach()
endforeach()
tarvelo_crlf("${third_party}" third_party)
file(WRITE ${packaged_dir}/THIRD-PARTY.txt "${third_party}")

install(TARGETS tarvelo RUNTIME DESTINATION .)
install(FILES ${packaged_dir}/LICENSE.txt ${packaged_dir}/THIRD-PARTY.txt DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvelo-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
# The installer: our own script (CPack's template has no choice between the current user and everyone, and no
# Spanish), found as NSIS.template.in in this folder; the file list and the uninstaller's deletions are CPack's.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_RESOURCE_FILE_LICENSE ${packaged_dir}/LICENSE.txt)
set(CPACK_NSIS_MUI_ICON ${TARVELO_ICON})
# The installer replaces and removes its files one by one, named from the staging folder once it is filled.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/installed_files.cmake)
# The installer's name says what it is: CPack reads this for each generator.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/cpack_generator_options.cmake)
include(CPack)
