# A Debian package of what `cmake --install` puts in place: `cpack -G DEB` in the build
# folder, or `cpack --config CPackConfig.cmake -B DIR` to write it elsewhere. The runtime
# dependencies (the ncurses runtime, the C and C++ libraries) are read off the programs by
# dpkg-shlibdeps. The maintainer, the changelog and the copyright: packaging/release.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "orbi743")
set(CPACK_PACKAGE_CONTACT "${ORBI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control of the model 743 set programmer")
# The lines of the long description stay below 80 characters, as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION [=[
orbi743 is the operator's console of the model 743 set programmer, which it
drives over an RS-232 line: blank check, program, verify and read of the
devices in its four sockets, checksums, the programmer's RAM shown, edited
and filled, and file transfer in Intel-HEX, Motorola or binary.
orbimenu is the launcher that starts the program of the connected model;
sim743 is a simulated programmer on a pseudo-terminal, for trying the
console without the hardware.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs go into the package without their symbols.
set(CPACK_STRIP_FILES ON)
include(CPack)
