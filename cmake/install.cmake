# What a firmware image takes of this project: the daemon and its settings
# file, and nothing of the stand-ins unless ONVIF_INSTALL_STANDINS asks for
# them (the camera has the vendor's libraries and configuration service).
# cmake --install honours DESTDIR and GNUInstallDirs; CPack turns the same
# rules into a Debian package for the architecture of the build.
include(GNUInstallDirs)
# Installing builds only what is installed (the Makefile builds onvifd first),
# not the whole test suite.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS onvifd RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
# The settings are environment variables; the file lists each with its
# default. /etc/default even under the /usr prefix, as Debian has it.
set(ONVIF_SETTINGS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/onvifd)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/onvifd.default
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME onvifd)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(ONVIF_INSTALL_STANDINS)
  set(_standins camsim camsimctl camlog)
  if(TARGET camrtsp)
    list(APPEND _standins camrtsp)
  endif()
  install(TARGETS ${_standins} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian package: onvifd_<version>_<arch>.deb, the daemon stripped, its
# shared-library dependencies found by dpkg-shlibdeps from what it links.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "arm-linux-gnueabihf")
  set(_deb_arch armhf)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME onvifd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "onvifd maintainers <onvifd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ONVIF device service of the network camera")
set(CPACK_PACKAGE_DESCRIPTION "onvifd answers the ONVIF SOAP actions of video management software\n\
and recorders (device, media, media2, imaging, PTZ, events, analytics) that\n\
the camera's web server forwards over a Unix-domain socket, answers\n\
WS-Discovery probes and delivers motion and tamper events.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps reads the armhf libraries' symbol files from the multiarch
# package database; the private search path covers a stand-in build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
# The settings file is the administrator's: an upgrade keeps its changes.
configure_file(${PROJECT_SOURCE_DIR}/packaging/conffiles.in ${PROJECT_BINARY_DIR}/packaging/conffiles
  @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
