# The include directories that the library target hands to a consumer in the
# build tree hold its public headers and nothing else: no internal header
# can be included by accident, and no name that toml++ or toml11 uses is
# there to shadow theirs.
#   cmake "-DDIRS=dir1|dir2" -P public_headers.cmake
cmake_minimum_required(VERSION 3.16)

string(REPLACE "|" ";" dirs "${DIRS}")
set(found)
foreach(dir ${dirs})
  file(GLOB entries RELATIVE ${dir} ${dir}/*)
  foreach(e ${entries})
    if(NOT e MATCHES "^(toml\\.h|toml_version\\.h|toml_tree\\.hpp)$")
      message(FATAL_ERROR "${dir} holds ${e}, which is not a public header")
    endif()
    list(APPEND found ${e})
  endforeach()
endforeach()
foreach(h toml.h toml_version.h toml_tree.hpp)
  if(NOT h IN_LIST found)
    message(FATAL_ERROR "no include directory of the library holds ${h}: ${dirs}")
  endif()
endforeach()
