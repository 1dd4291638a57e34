# The Debian package (cpack -G DEB): the programs with their manual pages, the
# desktop entry, the icons, the udev rule, and the copyright file and changelog
# Debian asks of every package, installed under /usr so that the rule lands in
# /usr/lib/udev/rules.d. Include after the programs' targets.

set(VELTRA_PACKAGE_MAINTAINER "Veltraconduct maintainers <maintainers@veltraconduct.invalid>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

include(GNUInstallDirs)
set(_pkgdoc ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${_pkgdoc})

# Manual pages. veltractl's is made from its own --help at build time, so it
# follows the program; veltraconduct has no --help (it opens its window), so its
# page is written by hand.
find_program(HELP2MAN help2man REQUIRED)
add_custom_command(
  OUTPUT ${_pkgdoc}/veltractl.1.gz
  COMMAND ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
          "--name=command-line tool of the Veltra USB channel tester"
          --output=${_pkgdoc}/veltractl.1 $<TARGET_FILE:veltractl>
  COMMAND gzip -9nf ${_pkgdoc}/veltractl.1
  DEPENDS veltractl
  COMMENT "Manual page of veltractl from its --help"
  VERBATIM)
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/resources/veltraconduct.1 ${_pkgdoc}/veltraconduct.1 @ONLY)
add_custom_command(
  OUTPUT ${_pkgdoc}/veltraconduct.1.gz
  COMMAND gzip -9nc ${_pkgdoc}/veltraconduct.1 > ${_pkgdoc}/veltraconduct.1.gz
  DEPENDS ${_pkgdoc}/veltraconduct.1
  VERBATIM)

# The changelog of a native package, compressed as Debian wants it.
set(MAINTAINER "${VELTRA_PACKAGE_MAINTAINER}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${_pkgdoc}/changelog @ONLY)
add_custom_command(
  OUTPUT ${_pkgdoc}/changelog.gz
  COMMAND gzip -9nc ${_pkgdoc}/changelog > ${_pkgdoc}/changelog.gz
  DEPENDS ${_pkgdoc}/changelog
  VERBATIM)

add_custom_target(package_doc ALL
  DEPENDS ${_pkgdoc}/veltractl.1.gz ${_pkgdoc}/veltraconduct.1.gz ${_pkgdoc}/changelog.gz)
install(FILES ${_pkgdoc}/veltractl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(VELTRA_BUILD_GUI)
  install(FILES ${_pkgdoc}/veltraconduct.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${_pkgdoc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
