# Build the in_tree consumer, which uses the library without installing it,
# then run its C and C++ programs and compare their output with the
# expected text.
#
#   cmake -DFROM=package|subdirectory|fetchcontent -DSOURCE_DIR=<source tree>
#         -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch> -DVERSION=<x.y.z>
#         -DC_COMPILER=... -DCXX_COMPILER=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DEXTRA_FLAGS=<flags for compiling and linking, may be empty>
#         -P build_in_tree.cmake
cmake_minimum_required(VERSION 3.16)

set(here ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(args -S ${here}/in_tree -B ${WORK_DIR} -G ${GENERATOR}
    -DTOML_FROM=${FROM}
    -DTOML_SOURCE_DIR=${SOURCE_DIR}
    -DTOML_BUILD_DIR=${BUILD_DIR}
    -DTOML_EXPECTED_VERSION=${VERSION}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${EXTRA_FLAGS}"
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
if(FROM STREQUAL "package")
  list(APPEND args -Dtoml_DIR=${BUILD_DIR})
endif()
if(MAKE_PROGRAM)
  list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run("configure" ${CMAKE_COMMAND} ${args})
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR})

configure_file(${here}/expected.txt.in ${WORK_DIR}/expected.txt @ONLY)
file(READ ${WORK_DIR}/expected.txt expected)
foreach(consumer consumer_c consumer_cpp)
  run("${consumer}" ${WORK_DIR}/${consumer})
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "${consumer} output:\n${run_output}\nexpected:\n${expected}")
  endif()
endforeach()
