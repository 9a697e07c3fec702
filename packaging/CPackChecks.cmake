# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it builds a package. CPack builds a Debian package without
# dpkg-shlibdeps, with only the dependencies given by hand, and says so in one line among
# many: such a package installs and cannot start for lack of Qt. Here that is an error.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(VZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT VZ_DPKG_SHLIBDEPS)
    message(FATAL_ERROR
      "dpkg-shlibdeps was not found: without it the package would not depend on Qt, ALSA and "
      "the other libraries the program needs. Install dpkg-dev (scripts/setup does) and run "
      "cpack again.")
  endif()
endif()
