# Installation and the downloadable archive.
#
# `cmake --install <build>` puts the three programs into <prefix>/bin.
# `cpack`, run in the build folder, makes the archive a user downloads: for
# a Windows build a .zip holding bin/brimlow-pack.exe, bin/brimlow-unpack.exe,
# bin/brimlow-inspect.exe, README.txt and the example pack folder as
# "example/Mossy Ruins"; elsewhere a .tar.gz with the programs.

if(WIN32)
  # Windows line ends, so that every editor shows the lines.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt
                 ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION "example/Mossy Ruins")
endif()

set(CPACK_PACKAGE_NAME brimlow)
set(CPACK_PACKAGE_VENDOR "Brimlow Map Makers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packs, unpacks and inspects brimlow asset packs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
