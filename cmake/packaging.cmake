# Installation and the downloadable packages.
#
# `cmake --install <build>` puts the three programs into <prefix>/bin.
# `cpack`, run in the build folder, makes what a user downloads:
# - for a Windows build a .zip holding bin/brimlow-pack.exe,
#   bin/brimlow-unpack.exe, bin/brimlow-inspect.exe, README.txt and the
#   example pack folder as "example/Mossy Ruins" (with a README.txt of its
#   own that names the paths of the zip);
# - elsewhere a .tar.gz, or with `cpack -G DEB` a Debian package: the
#   programs in /usr/bin, their manual pages (gzipped) in
#   /usr/share/man/man1, and README.md, the map makers' guide.txt and the
#   example pack folder as "example/Mossy Ruins" in /usr/share/doc/brimlow, with the
#   Depends line dpkg-shlibdeps computes from the programs.

if(WIN32)
  # Windows line ends, so that every editor shows the lines.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt
                 ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The source tree's examples/README.txt names the source tree's paths.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION "example/Mossy Ruins"
          PATTERN README.txt EXCLUDE)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/example-README.txt
                 ${PROJECT_BINARY_DIR}/packaging/example-README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/example-README.txt
          DESTINATION "example/Mossy Ruins" RENAME README.txt)
else()
  include(GNUInstallDirs)
  # Manual pages: the version filled in, then gzipped the way Debian
  # wants them (-n: no name or time stamp, so the same page gives the same
  # bytes).
  find_program(BRIMLOW_GZIP gzip REQUIRED)
  set(BRIMLOW_MAN_PAGES brimlow-pack.1 brimlow-unpack.1 brimlow-inspect.1)
  set(BRIMLOW_MAN_DIR ${PROJECT_BINARY_DIR}/packaging/man)
  set(gzipped)
  foreach(page ${BRIMLOW_MAN_PAGES})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${BRIMLOW_MAN_DIR}/${page} @ONLY)
    add_custom_command(OUTPUT ${BRIMLOW_MAN_DIR}/${page}.gz
                       COMMAND ${BRIMLOW_GZIP} -9 -n -f -k ${BRIMLOW_MAN_DIR}/${page}
                       DEPENDS ${BRIMLOW_MAN_DIR}/${page}
                       COMMENT "Compressing ${page}")
    list(APPEND gzipped ${BRIMLOW_MAN_DIR}/${page}.gz)
  endforeach()
  add_custom_target(brimlow_man ALL DEPENDS ${gzipped})
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The map makers' guide and the example pack folder, in Linux words.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/guide-linux.txt
                 ${PROJECT_BINARY_DIR}/packaging/guide.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/guide.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION "${CMAKE_INSTALL_DOCDIR}/example/Mossy Ruins" PATTERN README.txt EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/example-README-linux.txt
          DESTINATION "${CMAKE_INSTALL_DOCDIR}/example/Mossy Ruins" RENAME README.txt)
endif()

set(CPACK_PACKAGE_NAME brimlow)
set(CPACK_PACKAGE_VENDOR "Brimlow Map Makers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packs, unpacks and inspects brimlow asset packs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "brimlow-pack turns a pack folder (a pack.json with the images and the wall,\n"
    "tileset and tag definitions of a pack) into one .brimlow_pack file that\n"
    "brimlow loads; brimlow-unpack takes such a file apart again, and\n"
    "brimlow-inspect lists or checks one without writing anything.\n"
    "A .brimlow_pack file is a resource pack in the PCK layout of the Godot\n"
    "engine (pack format version 1).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brimlow Map Makers <maintainers@brimlow.example>")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)

# The Debian package (`cpack -G DEB`): brimlow_<version>_<architecture>.deb,
# the architecture as dpkg names it (CPack asks dpkg --print-architecture).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Checks at cpack time (dpkg-shlibdeps present for a Debian package).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-checks.cmake)
include(CPack)
