# What 'cmake --install' puts where, and the packages CPack makes of it: a .deb
# on Linux, a .zip with the programs at its top on Windows. Tests and
# benchmarks are never installed.
include(GNUInstallDirs)

set(ZELVOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  # A folder the user unpacks anywhere: the programs, the README beside them,
  # and docs/ where the README's links point.
  install(TARGETS zelvor ZelvorBootloader RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/status-channel.md ${PROJECT_SOURCE_DIR}/docs/loader-window.png DESTINATION docs)
else()
  # systemd's udev reads rules below the prefix's lib/ for /usr and
  # /usr/local alike, and never the multiarch library folder.
  set(ZELVOR_UDEV_RULES_DIR lib/udev/rules.d
      CACHE STRING "Where the udev rule goes, relative to the install prefix")
  install(TARGETS zelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZELVOR_PACKAGING_DIR}/zelvor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${ZELVOR_BASH_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelvor)
  install(FILES ${ZELVOR_PACKAGING_DIR}/60-zelvor.rules DESTINATION ${ZELVOR_UDEV_RULES_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/status-channel.md ${PROJECT_SOURCE_DIR}/docs/loader-window.png
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

set(CPACK_PACKAGE_NAME zelvor)
set(CPACK_PACKAGE_VENDOR "Zelvor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "writes Intel HEX files into PIC18 boards through their serial bootloader")
set(CPACK_PACKAGE_DESCRIPTION
    "Zelvor Bootloader writes a program, given as an Intel HEX file, into the program memory and
data EEPROM of a PIC18 board through the serial bootloader resident on the board. The package
holds the command-line tool, its manual page and bash completion, and a udev rule for the
board's USB serial converter.")
set(ZELVOR_PACKAGE_MAINTAINER "Zelvor Bootloader developers <zelvor@localhost>"
    CACHE STRING "The Maintainer field of the .deb")
set(CPACK_PACKAGE_CONTACT ${ZELVOR_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELVOR_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links against, as dpkg-shlibdeps finds them
  # (libc6, libstdc++6, libgcc-s1); without it, those two by name.
  find_program(ZELVOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZELVOR_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
endif()

include(CPack)
