# Read by cpack once per generator, before it packs.
#
# Without dpkg-shlibdeps CPack quietly writes a Debian package with no
# Depends line, which installs anywhere and then fails to start: refuse.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(BRIMLOW_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT BRIMLOW_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found: it computes the package's Depends line; "
                        "install dpkg-dev (scripts/setup.sh --deb)")
  endif()
endif()
