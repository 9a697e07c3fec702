# SPDX-License-Identifier: GPL-3.0-or-later
# The compiler and linker flags of a Debian package build, from dpkg-buildflags with all
# hardening on: _FORTIFY_SOURCE, the strong stack protector, format checks, PIE, and a
# read-only relocation table bound at start (relro, bind-now). They come before the build
# type's own flags, as debhelper passes them.

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR
    "dpkg-buildflags was not found: the package is built with Debian's hardening flags, which "
    "it gives. Install dpkg-dev (scripts/setup does) and configure again.")
endif()

function(vz_debian_buildflag name out)
  # The working directory is the source tree: -ffile-prefix-map then maps it to "." and the
  # build's own paths stay out of the binary.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

vz_debian_buildflag(CPPFLAGS deb_cppflags)
vz_debian_buildflag(CXXFLAGS deb_cxxflags)
vz_debian_buildflag(LDFLAGS deb_ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${deb_cppflags} ${deb_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${deb_ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${deb_ldflags}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${deb_ldflags}")
message(STATUS "Debian build flags: ${deb_cppflags} ${deb_cxxflags} | ${deb_ldflags}")
