# README's examples are real programs too: examples/read_sample.c and
# examples/read_sample.cpp, built here against the library and run in
# examples/ on the bundled sample.toml, each printing read_sample.out. README
# quotes the sources, the sample and the output word for word.
set(TOML_README_EXAMPLES ${PROJECT_SOURCE_DIR}/examples)

add_executable(readme_read_sample_c ${TOML_README_EXAMPLES}/read_sample.c)
set_target_properties(readme_read_sample_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF LINKER_LANGUAGE CXX)
target_compile_options(readme_read_sample_c PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(readme_read_sample_c PRIVATE toml)

add_executable(readme_read_sample_cpp ${TOML_README_EXAMPLES}/read_sample.cpp)
target_compile_options(readme_read_sample_cpp PRIVATE -pedantic -fno-exceptions -fno-rtti)
target_link_libraries(readme_read_sample_cpp PRIVATE toml toml_warnings)

foreach(program readme_read_sample_c readme_read_sample_cpp)
  add_test(NAME ${program}_prints_the_readme_output
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${program}>
      "-DEMULATOR=${TOML_TEST_EMULATOR}"
      -DWORK_DIR=${TOML_README_EXAMPLES}
      -DEXPECTED=${TOML_README_EXAMPLES}/read_sample.out
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run_and_compare.cmake)
endforeach()

# On a sample with values that TOML does not allow, both refuse it with the
# place of the first rather than print what they could read.
foreach(program readme_read_sample_c readme_read_sample_cpp)
  add_test(NAME ${program}_refuses_a_broken_sample
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${program}>
      "-DEMULATOR=${TOML_TEST_EMULATOR}"
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/broken_sample_${program}
      -DSAMPLE=${CMAKE_CURRENT_SOURCE_DIR}/data/broken_sample/sample.toml
      -DSTATUS=1
      -DEXPECTED_ERR=${CMAKE_CURRENT_SOURCE_DIR}/data/broken_sample/read_sample.err
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/data/broken_sample/read_sample.out
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run_and_compare.cmake)
endforeach()

# A comparison of texts on this machine: a cross build leaves it to the
# host's builds.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME readme_quotes_its_examples
    COMMAND ${CMAKE_COMMAND} -DGUIDE=${PROJECT_SOURCE_DIR}/README.md
      "-DFILES=${TOML_README_EXAMPLES}/read_sample.c;${TOML_README_EXAMPLES}/read_sample.cpp;${TOML_README_EXAMPLES}/sample.toml;${TOML_README_EXAMPLES}/read_sample.out"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/guide_quotes.cmake)
endif()
