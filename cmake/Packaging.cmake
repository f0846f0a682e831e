# What 'cmake --install' puts where, and the packages made of it: a .deb on
# Linux; on Windows a .zip with the programs at its top and, with the msi
# target, an installer of the same files. Tests and benchmarks are never
# installed.
include(GNUInstallDirs)

set(ZELVOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ZELVOR_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME zelvor)
set(CPACK_PACKAGE_VENDOR "Zelvor")
set(CPACK_PACKAGE_VERSION ${ZELVOR_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "writes Intel HEX files into PIC18 boards through their serial bootloader")
# Debian shows each line as it is, and wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Zelvor Bootloader writes a program, given as an Intel HEX file, into the
program memory and data EEPROM of a PIC18 board through the serial
bootloader resident on the board. This package holds the command-line tool,
its manual page and bash completion, and a udev rule for the board's USB
serial converter; the loader window is in zelvor-bootloader.")
set(ZELVOR_PACKAGE_MAINTAINER "Zelvor Bootloader developers <developers@zelvor-bootloader.org>"
    CACHE STRING "Who answers for the packages: the Maintainer of the .deb")
# Build trees configured before kept a placeholder on a host that mail never
# reaches, which Debian's checks refuse.
if(ZELVOR_PACKAGE_MAINTAINER MATCHES "@localhost>$")
  set_property(CACHE ZELVOR_PACKAGE_MAINTAINER PROPERTY VALUE
               "Zelvor Bootloader developers <developers@zelvor-bootloader.org>")
endif()
set(CPACK_PACKAGE_CONTACT ${ZELVOR_PACKAGE_MAINTAINER})
# scripts/release.sh links the Windows programs stripped and signs them
# before they are packaged, which a strip on installing would undo.
option(ZELVOR_STRIP_ON_INSTALL "Strip the programs as the packages take them" ON)
set(CPACK_STRIP_FILES ${ZELVOR_STRIP_ON_INSTALL})
# With SOURCE_DATE_EPOCH set (release.sh sets the commit's time), CPack
# gives every member of the .deb and the .zip that time; the MSI's files
# get it from make-msi.cmake.

if(WIN32)
  # A folder the user unpacks anywhere: the programs, the README beside them,
  # and docs/ where the README's links point. The licence is a .txt, which a
  # double click opens.
  install(TARGETS zelvor ZelvorBootloader RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs
          FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

  set(CPACK_GENERATOR ZIP)
  find_program(ZELVOR_PYTHON3 python3 DOC "python3, which makes repeatable archives and MSIs")
  set(CPACK_ZELVOR_PYTHON3 ${ZELVOR_PYTHON3})
  set(CPACK_ZELVOR_PACKAGING_DIR ${ZELVOR_PACKAGING_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/RepackZip.cmake)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

  # zelvor-VERSION-win64.msi in packages/, beside where the .zip goes.
  find_program(ZELVOR_WIXL wixl DOC "wixl (package wixl), which builds the MSI")
  find_program(ZELVOR_MSIBUILD msibuild DOC "msibuild (package msitools), which adds the PATH entry")
  if(ZELVOR_WIXL AND ZELVOR_MSIBUILD AND ZELVOR_PYTHON3)
    set(ZELVOR_MSI_NAME ${CPACK_PACKAGE_NAME})
    set(ZELVOR_MSI_STRIP "")
    if(ZELVOR_STRIP_ON_INSTALL)
      set(ZELVOR_MSI_STRIP --strip)
    endif()
    set(ZELVOR_MSI_ICON ${PROJECT_SOURCE_DIR}/ui/win32/icon/ZelvorBootloader.ico)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/MakeMsi.cmake.in
                   ${ZELVOR_PACKAGING_BINARY_DIR}/make-msi.cmake @ONLY)
    add_custom_target(msi COMMAND ${CMAKE_COMMAND} -P ${ZELVOR_PACKAGING_BINARY_DIR}/make-msi.cmake
                      VERBATIM)
    add_dependencies(msi zelvor ZelvorBootloader)
  else()
    add_custom_target(msi COMMAND ${CMAKE_COMMAND} -E echo
                                  "The MSI needs wixl, msibuild and python3: apt-get install wixl msitools python3"
                      COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  endif()
else()
  # Debian's manual pages and changelogs are compressed, without the name
  # and time gzip would otherwise store, so that a rebuild makes the same
  # bytes.
  find_program(ZELVOR_GZIP gzip REQUIRED)
  set(ZELVOR_MAN_PAGE_GZ ${ZELVOR_PACKAGING_BINARY_DIR}/zelvor.1.gz)
  set(ZELVOR_WINDOW_MAN_PAGE_GZ ${ZELVOR_PACKAGING_BINARY_DIR}/zelvor-bootloader.1.gz)
  set(ZELVOR_CHANGELOG_GZ ${ZELVOR_PACKAGING_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${ZELVOR_MAN_PAGE_GZ}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELVOR_PACKAGING_BINARY_DIR}
                     COMMAND ${ZELVOR_GZIP} -9n -c ${ZELVOR_PACKAGING_DIR}/zelvor.1 > ${ZELVOR_MAN_PAGE_GZ}
                     DEPENDS ${ZELVOR_PACKAGING_DIR}/zelvor.1
                     COMMENT "Compressing the manual page")
  # A native package's changelog is Debian's own format, made from
  # CHANGELOG.md.
  add_custom_command(OUTPUT ${ZELVOR_CHANGELOG_GZ}
                     COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                             -DPACKAGE=${CPACK_PACKAGE_NAME} -DMAINTAINER=${ZELVOR_PACKAGE_MAINTAINER}
                             -DOUTPUT=${ZELVOR_PACKAGING_BINARY_DIR}/changelog
                             -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
                     COMMAND ${ZELVOR_GZIP} -9n -f ${ZELVOR_PACKAGING_BINARY_DIR}/changelog
                     DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
                     COMMENT "Writing the Debian changelog" VERBATIM)
  add_custom_command(OUTPUT ${ZELVOR_WINDOW_MAN_PAGE_GZ}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELVOR_PACKAGING_BINARY_DIR}
                     COMMAND ${ZELVOR_GZIP} -9n -c ${ZELVOR_PACKAGING_DIR}/zelvor-bootloader.1 > ${ZELVOR_WINDOW_MAN_PAGE_GZ}
                     DEPENDS ${ZELVOR_PACKAGING_DIR}/zelvor-bootloader.1
                     COMMENT "Compressing the loader window's manual page")
  set(ZELVOR_PACKAGE_DOCUMENTS ${ZELVOR_MAN_PAGE_GZ} ${ZELVOR_CHANGELOG_GZ})
  if(TARGET zelvor-bootloader)
    list(APPEND ZELVOR_PACKAGE_DOCUMENTS ${ZELVOR_WINDOW_MAN_PAGE_GZ})
  endif()
  add_custom_target(package_documents ALL DEPENDS ${ZELVOR_PACKAGE_DOCUMENTS})

  # The licence in Debian's machine-readable copyright format, whose text
  # lines are indented and whose empty lines are a dot.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${ZELVOR_PACKAGING_BINARY_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Zelvor Bootloader\n"
       "Upstream-Contact: ${ZELVOR_PACKAGE_MAINTAINER}\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 Zelvor Bootloader developers\n"
       "License: Expat\n"
       "\n"
       "License: Expat\n"
       " ${licence}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

  # systemd's udev reads rules below the prefix's lib/ for /usr and
  # /usr/local alike, and never the multiarch library folder.
  set(ZELVOR_UDEV_RULES_DIR lib/udev/rules.d
      CACHE STRING "Where the udev rule goes, relative to the install prefix")
  # Two packages: zelvor, the command line, which a lab host or CI runner
  # installs without a single Qt library, and zelvor-bootloader, the window,
  # which depends on it. Each has its own folder of documents, as Debian
  # wants a copyright file and a changelog in every package.
  install(TARGETS zelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  install(FILES ${ZELVOR_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  install(FILES ${ZELVOR_BASH_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelvor
          COMPONENT cli)
  install(FILES ${ZELVOR_PACKAGING_DIR}/60-zelvor.rules DESTINATION ${ZELVOR_UDEV_RULES_DIR}
          COMPONENT cli)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZELVOR_CHANGELOG_GZ}
                ${ZELVOR_PACKAGING_BINARY_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cli)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
          COMPONENT cli FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

  # The loader window, where Qt was found: the program, its entry in the
  # desktop's menus and "Open With", its icon in the theme's sizes, and the
  # Intel HEX type that file managers offer it for.
  if(TARGET zelvor-bootloader)
    set(window_docdir ${CMAKE_INSTALL_DATADIR}/doc/zelvor-bootloader)
    install(TARGETS zelvor-bootloader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
    install(FILES ${ZELVOR_WINDOW_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT window)
    install(FILES ${ZELVOR_PACKAGING_DIR}/zelvor-bootloader.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
    install(FILES ${ZELVOR_PACKAGING_DIR}/zelvor-bootloader-mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zelvor-bootloader.xml
            COMPONENT window)
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${ZELVOR_PACKAGING_DIR}/icons/zelvor-bootloader-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME zelvor-bootloader.png COMPONENT window)
    endforeach()
    install(FILES ${ZELVOR_PACKAGING_DIR}/icons/zelvor-bootloader.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
    install(FILES ${ZELVOR_CHANGELOG_GZ} ${ZELVOR_PACKAGING_BINARY_DIR}/copyright
            DESTINATION ${window_docdir} COMPONENT window)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL cli)
  set(CPACK_DEBIAN_CLI_PACKAGE_NAME zelvor)
  set(CPACK_DEBIAN_CLI_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "bash-completion")
  if(TARGET zelvor-bootloader)
    list(APPEND CPACK_COMPONENTS_ALL window)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME zelvor-bootloader)
    set(CPACK_DEBIAN_WINDOW_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "zelvor (= ${ZELVOR_VERSION})")
    set(CPACK_COMPONENT_WINDOW_DESCRIPTION
        "Zelvor Bootloader writes a program, given as an Intel HEX file, into the
program memory and data EEPROM of a PIC18 board through the serial
bootloader resident on the board. This package holds the loader window,
which file managers and IDEs start with a HEX file, with its manual page,
desktop entry, icons and the Intel HEX file type; the command-line tool
is in zelvor.")
  endif()
  # CPack puts the summary above each.
  set(CPACK_COMPONENT_CLI_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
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
  # Built for another processor (cmake/LinuxCross.cmake): the toolchain names
  # the Debian architecture, which dpkg on this machine would give as its own.
  # The program carries its C++ runtime, so the C library, at least as new as
  # the one it was linked against, is all it needs.
  if(CMAKE_CROSSCOMPILING AND ZELVOR_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZELVOR_DEBIAN_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${ZELVOR_CROSS_GLIBC_VERSION})")
  endif()
endif()

include(CPack)
