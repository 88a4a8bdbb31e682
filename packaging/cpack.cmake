# The Debian package (scripts/package): everything `cmake --install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumatrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lumatrace developers")
set(CPACK_PACKAGE_CONTACT "The Lumatrace developers <lumatrace@lumatrace.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lumatrace.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater loads libcurl on its first download and every program loads libudev on its first USB
# listing, so dpkg-shlibdeps cannot see them: named here
# (7.85 for the protocol lists given as text).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), libudev1")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "companion programs for TV signal-level meters
Lumatrace views, prints and transfers the measurement files of handheld TV
signal-level meters; Ostravane updates their firmware. Both come with
command-line twins and a simulated meter for tests and demonstrations.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
