# A Debian package of what `cmake --install` puts in place: `cpack -G DEB` in the build
# folder, or `cpack --config CPackConfig.cmake -B DIR` to write it elsewhere. The runtime
# dependencies (the ncurses runtime, the C and C++ libraries) are read off the programs by
# dpkg-shlibdeps.
set(ORBI_PACKAGE_CONTACT "orbi743 maintainers <orbi743@localhost>" CACHE STRING
    "Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbi743)
set(CPACK_PACKAGE_VENDOR "orbi743")
set(CPACK_PACKAGE_CONTACT "${ORBI_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control of the model 743 set programmer")
set(CPACK_PACKAGE_DESCRIPTION "orbi743 is the operator's console for the model 743 set \
programmer on an RS-232 line; orbimenu is the launcher that starts it; sim743 is a simulated \
programmer on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
