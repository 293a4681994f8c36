# Install rules and package files.
#
#   include/        toml.h, toml_version.h, toml_tree.hpp (no folder of their
#                   own, and no name that toml++ or toml11 installs)
#   lib/            libtoml.a, or libtoml.so.MAJOR.MINOR.PATCH with its links
#   lib/cmake/toml/ tomlConfig.cmake, tomlConfigVersion.cmake, tomlTargets*.cmake
#   lib/pkgconfig/  toml.pc
#   bin/            quorvin, jelvar, pellick (when built)
#   share/man/man1/ their manual pages
#
# Every path inside the CMake package files is relative to the file itself,
# so an installed tree can be moved or copied elsewhere and still be found;
# toml.pc names the prefix installed to (pkg-config --define-prefix finds a
# moved tree).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOML_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/toml
    CACHE STRING "Where the CMake package files of toml are installed")
# What a C program linking the static library must add for the C++ runtime.
set(TOML_CXX_RUNTIME stdc++
    CACHE STRING "The C++ runtime library a C program needs with the static toml library")

install(TARGETS toml EXPORT tomlTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/toml/include/toml.h
  ${PROJECT_SOURCE_DIR}/toml/include/toml_tree.hpp
  ${PROJECT_BINARY_DIR}/toml/include/toml_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(toml CONFIG) gives the target toml::toml.
install(EXPORT tomlTargets
  NAMESPACE toml::
  FILE tomlTargets.cmake
  DESTINATION ${TOML_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/tomlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tomlConfig.cmake
  INSTALL_DESTINATION ${TOML_INSTALL_CMAKEDIR})
# The interface only grows within a major version (the SONAME's number).
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/tomlConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tomlConfig.cmake
  ${PROJECT_BINARY_DIR}/tomlConfigVersion.cmake
  DESTINATION ${TOML_INSTALL_CMAKEDIR})

# pkg-config: its directories under the prefix that the top-level list
# writes into toml.pc at install time (an absolute directory stays as given).
set(TOML_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(TOML_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TOML_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TOML_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/toml/toml.pc.in ${PROJECT_BINARY_DIR}/toml.pc @ONLY)

# The programs and their manual pages. A shared library is found from the
# installed program through a run path relative to the program itself.
file(RELATIVE_PATH TOML_BIN_TO_LIB
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
foreach(program quorvin jelvar pellick)
  if(TARGET ${program})
    if(BUILD_SHARED_LIBS AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
      set_target_properties(${program} PROPERTIES
        INSTALL_RPATH "$ORIGIN/${TOML_BIN_TO_LIB}")
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
