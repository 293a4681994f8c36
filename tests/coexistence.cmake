# Coexistence: one test program uses this library's C++ interface beside
# toml++ in one translation unit and beside toml11 in another (both of them
# name their namespace toml, so they stay apart from each other), with all
# the include directories on one path. A library that cannot be found
# (scripts/setup.sh installs both) skips its test with a message.
find_package(tomlplusplus CONFIG QUIET)
find_package(toml11 CONFIG QUIET)

set(TOML_COEXISTENCE_SOURCES)
set(TOML_COEXISTENCE_LIBS)
if(TARGET tomlplusplus::tomlplusplus)
  list(APPEND TOML_COEXISTENCE_SOURCES coexistence/with_tomlplusplus.cpp)
  list(APPEND TOML_COEXISTENCE_LIBS tomlplusplus::tomlplusplus)
else()
  set(TOML_COEXISTENCE_MISSING_TOMLPLUSPLUS
      "toml++ not found (Debian package libtomlplusplus-dev)")
endif()
if(TARGET toml11::toml11)
  list(APPEND TOML_COEXISTENCE_SOURCES coexistence/with_toml11.cpp)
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

# The same test names as the ones the program gives, so that a skip shows
# where the run would be.
foreach(peer TOMLPLUSPLUS:WithTomlplusplus TOML11:WithToml11)
  string(REPLACE ":" ";" peer ${peer})
  list(GET peer 0 what)
  list(GET peer 1 name)
  if(TOML_COEXISTENCE_MISSING_${what})
    add_test(NAME Coexistence.${name}
      COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${TOML_COEXISTENCE_MISSING_${what}}")
    set_tests_properties(Coexistence.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
  endif()
endforeach()
