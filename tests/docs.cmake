# The guide's examples are real programs: built here against the library,
# run on the guide's config.toml, their output compared with the output the
# guide shows, and their text compared with the copies in the guide.
set(TOML_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)

add_executable(read_config_c ${TOML_DOCS_DIR}/examples/read_config.c)
set_target_properties(read_config_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF LINKER_LANGUAGE CXX)
target_compile_options(read_config_c PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(read_config_c PRIVATE toml)

add_executable(read_config_cpp ${TOML_DOCS_DIR}/examples/read_config.cpp)
target_compile_options(read_config_cpp PRIVATE -pedantic -fno-exceptions -fno-rtti)
target_link_libraries(read_config_cpp PRIVATE toml toml_warnings)

foreach(example read_config_c read_config_cpp)
  add_test(NAME docs_${example}_prints_the_guide_output
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${example}>
      -DARGS=${TOML_DOCS_DIR}/examples/config.toml
      -DEXPECTED=${TOML_DOCS_DIR}/examples/read_config.out
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run_and_compare.cmake)
endforeach()

add_test(NAME docs_guide_quotes_its_examples
  COMMAND ${CMAKE_COMMAND} -DGUIDE=${TOML_DOCS_DIR}/guide.md
    "-DFILES=${TOML_DOCS_DIR}/examples/read_config.c;${TOML_DOCS_DIR}/examples/read_config.cpp;${TOML_DOCS_DIR}/examples/config.toml;${TOML_DOCS_DIR}/examples/read_config.out"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/guide_quotes.cmake)
