# Install the build into a staging prefix, then move the tree to its final
# place: every consumer test then runs against a tree that was relocated
# after installation, which only works when the package files are
# relocatable (toml.pc through pkg-config --define-prefix). Also checks the
# layout of the tree and what pkg-config prints for the staging prefix.
#
#   cmake -DBUILD_DIR=... -DSTAGE=... -DPREFIX=... -DLIBDIR=... -DINCLUDEDIR=...
#         -DBINDIR=... -DMANDIR=... -DVERSION=x.y.z -DSHARED=ON|OFF
#         -DPROGRAMS="quorvin;jelvar;pellick" -P install_tree.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${STAGE} ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

# pkg-config prints plain paths under the prefix installed to; a static
# library names the C++ runtime among its libraries, so that a C program
# links without --static.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} ${STAGE}/${LIBDIR}/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
execute_process(COMMAND ${PKG_CONFIG} --variable=cxx_runtime toml
                OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT runtime MATCHES "^-l[^ ]+$")
  message(FATAL_ERROR "toml.pc names the C++ runtime as '${runtime}'")
endif()
set(expected_flags "-I${STAGE}/${INCLUDEDIR} -L${STAGE}/${LIBDIR} -ltoml")
if(NOT SHARED)
  string(APPEND expected_flags " ${runtime} -lm")
endif()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs toml RESULT_VARIABLE rc
                OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags STREQUAL expected_flags)
  message(FATAL_ERROR "pkg-config --cflags --libs toml (${rc}):\n${flags}\n${err}\n"
                      "expected:\n${expected_flags}")
endif()

file(RENAME ${STAGE} ${PREFIX})

set(missing)
set(expected
  ${INCLUDEDIR}/toml.h ${INCLUDEDIR}/toml_tree.hpp ${INCLUDEDIR}/toml_version.h
  ${LIBDIR}/cmake/toml/tomlConfig.cmake ${LIBDIR}/cmake/toml/tomlConfigVersion.cmake
  ${LIBDIR}/cmake/toml/tomlTargets.cmake ${LIBDIR}/pkgconfig/toml.pc)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
if(SHARED)
  list(APPEND expected ${LIBDIR}/libtoml.so ${LIBDIR}/libtoml.so.${major}
       ${LIBDIR}/libtoml.so.${VERSION})
else()
  list(APPEND expected ${LIBDIR}/libtoml.a)
endif()
foreach(program ${PROGRAMS})
  list(APPEND expected ${BINDIR}/${program} ${MANDIR}/man1/${program}.1)
endforeach()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    list(APPEND missing ${f})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

# The include directory can be shared with toml++ (toml++/) and toml11
# (toml.hpp and toml/): none of their names is installed here.
foreach(f ${INCLUDEDIR}/toml.hpp ${INCLUDEDIR}/toml ${INCLUDEDIR}/toml++)
  if(EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "installed ${f}, a name that another TOML library uses")
  endif()
endforeach()

# Nothing installed but toml.pc (found again with pkg-config --define-prefix)
# may remember where it was installed to.
file(GLOB_RECURSE package_files ${PREFIX}/${LIBDIR}/cmake/toml/*.cmake)
foreach(f ${package_files})
  file(READ ${f} text)
  string(FIND "${text}" "${STAGE}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f} names the install prefix ${STAGE}")
  endif()
endforeach()

# A shared library carries its major version as SONAME.
if(SHARED)
  find_program(READELF readelf REQUIRED)
  execute_process(COMMAND ${READELF} -d ${PREFIX}/${LIBDIR}/libtoml.so.${VERSION}
                  OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libtoml\\.so\\.${major}\\]")
    message(FATAL_ERROR "libtoml.so.${VERSION} lacks SONAME libtoml.so.${major}:\n${dynamic}")
  endif()
endif()
