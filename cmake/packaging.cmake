# The Debian package (cpack -G DEB): the programs, the desktop entry, the icons and
# the udev rule, installed under /usr so that the rule lands in
# /usr/lib/udev/rules.d. Include after project(); CPack needs nothing else.

set(VELTRA_PACKAGE_MAINTAINER "Veltraconduct maintainers <maintainers@veltraconduct.invalid>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "veltraconduct")
set(CPACK_PACKAGE_VENDOR "Veltraconduct")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VELTRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Channel tester control program for capacitive touch panels")
set(CPACK_PACKAGE_DESCRIPTION "Drives the Veltra USB HID channel tester (one head of 32 channels, or up to
8 x 8 heads through expansion boards): reads the raw counts of every channel,
judges each head against its limits and reference, and drives the tester's
buzzer and pass/fail lamps. Includes veltractl, the command-line tool, a
simulated tester for training, and the udev rule that gives the logged-in
user access to the tester.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies come from dpkg-shlibdeps; these are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation, fonts-wqy-microhei, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Source packages: the tree without build output and version control.
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "\\\\.swp$")

include(CPack)
