# Preprocess our header and a peer's, each alone and both in either order,
# and check that neither changes a macro of the other: every definition a
# header makes alone is there, word for word, when the other is included
# too, before or after it. A macro that one header defines and the other
# tests with #ifndef (an export macro, a configuration switch) would
# otherwise change the other library silently.
#   cmake -DCOMPILER=c++ -DOURS=toml_tree.hpp -DTHEIRS=toml++/toml.h
#         "-DINCLUDES=dir;dir" "-DDEFINES=NAME=VALUE;NAME" -DWORK_DIR=dir
#         -P same_macros.cmake
cmake_minimum_required(VERSION 3.16)

set(args -std=c++17 -dM -E)
foreach(dir ${INCLUDES})
  list(APPEND args -I${dir})
endforeach()
foreach(def ${DEFINES})
  list(APPEND args -D${def})
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

# The macro definitions after including the headers named, in that order,
# one per line, with ; [ and ] (which a CMake list would take apart) spelt
# as words.
function(macros_after var)
  set(source "")
  foreach(header ${ARGN})
    string(APPEND source "#include <${header}>\n")
  endforeach()
  string(MAKE_C_IDENTIFIER "${ARGN}" name)
  file(WRITE ${WORK_DIR}/${name}.cpp "${source}")
  execute_process(COMMAND ${COMPILER} ${args} ${WORK_DIR}/${name}.cpp
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN args " " shown)
    message(FATAL_ERROR "${COMPILER} ${shown} on\n${source}failed (${rc}):\n${err}")
  endif()
  string(REPLACE ";" "<semicolon>" out "${out}")
  string(REPLACE "[" "<open>" out "${out}")
  string(REPLACE "]" "<close>" out "${out}")
  set(${var} "\n${out}" PARENT_SCOPE)
endfunction()

macros_after(ours ${OURS})
macros_after(theirs ${THEIRS})
macros_after(ours_first ${OURS} ${THEIRS})
macros_after(theirs_first ${THEIRS} ${OURS})

set(changed "")
foreach(alone ours theirs)
  string(REPLACE "\n" ";" lines "${${alone}}")
  foreach(both ours_first theirs_first)
    foreach(line ${lines})
      string(FIND "${${both}}" "\n${line}\n" at)
      if(at EQUAL -1)
        string(APPEND changed "  ${line}   (${alone} alone, not ${both})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(changed)
  message(FATAL_ERROR "${OURS} and ${THEIRS} change each other's macros:\n${changed}")
endif()
