# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE, set in packaging/windows/windows_package.cmake): the
# zip keeps the package's name, the installer adds -setup to it.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
