# The guide's examples are real programs: built here against the library,
# each run on its configuration file, its output compared with the output the
# guide shows, and its text compared with the copy in the guide. Each example
# exists in C and in C++, and both print the same. They run in docs/examples/
# and are given the file's name alone, as the guide runs them, so that a
# program printing the name prints what the guide shows.
#   <example>:<configuration file without .toml>
set(TOML_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)
set(TOML_DOCS_EXAMPLES ${TOML_DOCS_DIR}/examples)

set(TOML_DOCS_QUOTED)
foreach(pair read_config:config check_config:check_config report_error:report_error
             write_config:write_config edit_config:edit_config)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 example)
  list(GET pair 1 config)
  add_executable(${example}_c ${TOML_DOCS_EXAMPLES}/${example}.c)
  set_target_properties(${example}_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                        C_EXTENSIONS OFF LINKER_LANGUAGE CXX)
  target_compile_options(${example}_c PRIVATE -Wall -Wextra -Werror -pedantic)
  target_link_libraries(${example}_c PRIVATE toml)

  add_executable(${example}_cpp ${TOML_DOCS_EXAMPLES}/${example}.cpp)
  target_compile_options(${example}_cpp PRIVATE -pedantic -fno-exceptions -fno-rtti)
  target_link_libraries(${example}_cpp PRIVATE toml toml_warnings)

  foreach(program ${example}_c ${example}_cpp)
    add_test(NAME docs_${program}_prints_the_guide_output
      COMMAND ${CMAKE_COMMAND}
        -DPROGRAM=$<TARGET_FILE:${program}>
        "-DEMULATOR=${TOML_TEST_EMULATOR}"
        -DWORK_DIR=${TOML_DOCS_EXAMPLES}
        -DARGS=${config}.toml
        -DEXPECTED=${TOML_DOCS_EXAMPLES}/${example}.out
        -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run_and_compare.cmake)
  endforeach()
  list(APPEND TOML_DOCS_QUOTED ${TOML_DOCS_EXAMPLES}/${example}.c
       ${TOML_DOCS_EXAMPLES}/${example}.cpp ${TOML_DOCS_EXAMPLES}/${config}.toml
       ${TOML_DOCS_EXAMPLES}/${example}.out)
endforeach()

# A comparison of texts on this machine: a cross build leaves it to the
# host's builds.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME docs_guide_quotes_its_examples
    COMMAND ${CMAKE_COMMAND} -DGUIDE=${TOML_DOCS_DIR}/guide.md "-DFILES=${TOML_DOCS_QUOTED}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/guide_quotes.cmake)
endif()
