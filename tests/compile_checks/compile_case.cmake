# Compile one case of a source file and check the outcome: with DELETED
# unset it must compile cleanly; with DELETED=name it must fail, and the
# compiler must say that the call is to the deleted member function name.
#   cmake -DCOMPILER=c++ -DSOURCE=file.cpp -DCASE=name "-DINCLUDES=dir;dir"
#         [-DDELETED=function] -P compile_case.cmake
cmake_minimum_required(VERSION 3.16)

set(args -std=c++17 -fsyntax-only -Wall -Wextra -Werror -pedantic -DTOML_CASE_${CASE})
foreach(dir ${INCLUDES})
  list(APPEND args -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${args} ${SOURCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
list(JOIN args " " shown)
set(said "${COMPILER} ${shown} ${SOURCE}: status ${rc}\n${out}${err}")
if(NOT DELETED)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "case ${CASE} must compile cleanly:\n${said}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "case ${CASE} must not compile:\n${said}")
elseif(NOT err MATCHES "error:[^\n]*deleted[^\n]*${DELETED}")
  message(FATAL_ERROR "case ${CASE} must fail on the deleted ${DELETED}():\n${said}")
endif()
