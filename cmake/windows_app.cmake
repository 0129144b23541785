# SPDX-License-Identifier: GPL-3.0-or-later
# What makes tarvelo Tarvelo.exe: a window without a console, the icon rendered from data/tarvelo.svg, the
# manifest (per-monitor DPI, long paths) and version information, and, with a static Qt, the plugins that a
# shared Qt would load at run time; then its packages (packaging/windows/windows_package.cmake).
find_program(TARVELO_RSVG_CONVERT rsvg-convert REQUIRED)   # librsvg2-bin
find_program(TARVELO_IMAGEMAGICK_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)  # imagemagick

set(icon_sizes 16 20 24 32 40 48 64 256)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(icon_pngs)
foreach(size IN LISTS icon_sizes)
    list(APPEND icon_pngs ${icon_dir}/tarvelo-${size}.png)
    add_custom_command(OUTPUT ${icon_dir}/tarvelo-${size}.png
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
                       COMMAND ${TARVELO_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon_dir}/tarvelo-${size}.png
                               ${PROJECT_SOURCE_DIR}/data/tarvelo.svg
                       DEPENDS ${PROJECT_SOURCE_DIR}/data/tarvelo.svg VERBATIM)
endforeach()
set(TARVELO_ICON ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.ico)
add_custom_command(OUTPUT ${TARVELO_ICON}
                   # No dates in the PNG that holds the largest size: one source makes one icon.
                   COMMAND ${TARVELO_IMAGEMAGICK_CONVERT} ${icon_pngs} -define png:exclude-chunks=date,time
                           ${TARVELO_ICON}
                   DEPENDS ${icon_pngs} VERBATIM COMMENT "Rendering Tarvelo's icon")

set(TARVELO_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(TARVELO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarvelo.manifest ${TARVELO_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarvelo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tarvelo.rc PROPERTIES
                            OBJECT_DEPENDS "${TARVELO_ICON};${TARVELO_MANIFEST}")

target_sources(tarvelo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.rc)
set_target_properties(tarvelo PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME Tarvelo)

include(${PROJECT_SOURCE_DIR}/packaging/windows/windows_package.cmake)
