# A Debian package of the release build: `cpack -G DEB` in build/release.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_CONTACT "${TARNEL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read-only browser for hierarchical directory stores")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnel shows a hierarchical directory store in one window: entries with their\n"
    "class name, tag and key, and below each entry its typed attributes and their\n"
    "values. It never writes to a store.\n"
    "\n"
    "The package also holds tarnel-dump, which prints any pane of the browser as\n"
    "text or JSON without a window, and ktostore, which imports, exports, generates\n"
    "and checks store files.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNEL_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
