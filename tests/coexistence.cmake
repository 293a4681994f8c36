# Coexistence: one test program uses this library's C++ interface beside
# toml++ and beside toml11 (both of them name their namespace toml, so they
# stay apart from each other), each in two translation units, one with the
# peer's header first and one with ours first, with all the include
# directories on one path. A second test per peer preprocesses the headers
# alone and together and checks that neither changes a macro of the other.
# A library that cannot be found (scripts/setup.sh installs both) skips its
# tests with a message.
find_package(tomlplusplus CONFIG QUIET)
find_package(toml11 CONFIG QUIET)

set(TOML_COEXISTENCE_SOURCES)
set(TOML_COEXISTENCE_LIBS)
if(TARGET tomlplusplus::tomlplusplus)
  list(APPEND TOML_COEXISTENCE_SOURCES coexistence/with_tomlplusplus.cpp
       coexistence/with_tomlplusplus_ours_first.cpp)
  list(APPEND TOML_COEXISTENCE_LIBS tomlplusplus::tomlplusplus)
else()
  set(TOML_COEXISTENCE_MISSING_TOMLPLUSPLUS
      "toml++ not found (Debian package libtomlplusplus-dev)")
endif()
if(TARGET toml11::toml11)
  list(APPEND TOML_COEXISTENCE_SOURCES coexistence/with_toml11.cpp
       coexistence/with_toml11_ours_first.cpp)
  list(APPEND TOML_COEXISTENCE_LIBS toml11::toml11)
else()
  set(TOML_COEXISTENCE_MISSING_TOML11 "toml11 not found (Debian package libtoml11-dev)")
endif()

if(TOML_COEXISTENCE_SOURCES)
  add_executable(coexistence_test ${TOML_COEXISTENCE_SOURCES})
  # The installed library's interface only: no internal header on the path.
  target_link_libraries(coexistence_test PRIVATE toml ${TOML_COEXISTENCE_LIBS}
                        GTest::gtest_main toml_warnings)
  gtest_discover_tests(coexistence_test DISCOVERY_TIMEOUT 60)
endif()

# The macros of each peer's header beside ours:
#   <what>:<package, whose target is package::package>:<header>:<test name>
foreach(peer TOMLPLUSPLUS:tomlplusplus:toml++/toml.h:Tomlplusplus
             TOML11:toml11:toml.hpp:Toml11)
  string(REPLACE ":" ";" peer ${peer})
  list(GET peer 0 what)
  list(GET peer 1 package)
  list(GET peer 2 header)
  list(GET peer 3 name)
  set(target ${package}::${package})
  if(NOT TOML_COEXISTENCE_MISSING_${what})
    add_test(NAME Coexistence.MacrosKeptBeside${name}
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
        -DOURS=toml_tree.hpp -DTHEIRS=${header}
        "-DINCLUDES=$<TARGET_PROPERTY:toml,INTERFACE_INCLUDE_DIRECTORIES>;$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>"
        "-DDEFINES=$<TARGET_PROPERTY:${target},INTERFACE_COMPILE_DEFINITIONS>"
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/coexistence_macros_${name}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/coexistence/same_macros.cmake)
  endif()
endforeach()

# The same test names as the ones the tests above give, so that a skip shows
# where the run would be.
foreach(peer TOMLPLUSPLUS:Tomlplusplus TOML11:Toml11)
  string(REPLACE ":" ";" peer ${peer})
  list(GET peer 0 what)
  list(GET peer 1 name)
  if(TOML_COEXISTENCE_MISSING_${what})
    foreach(test With${name} With${name}OursFirst MacrosKeptBeside${name})
      add_test(NAME Coexistence.${test}
        COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${TOML_COEXISTENCE_MISSING_${what}}")
      set_tests_properties(Coexistence.${test} PROPERTIES
                           SKIP_REGULAR_EXPRESSION "skipped: ")
    endforeach()
  endif()
endforeach()
