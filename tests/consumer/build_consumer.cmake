# Build a consumer program against an installed tree, run it and compare its
# output with the expected text.
#
#   cmake -DMODE=cmake|pkgconfig -DLANG=C|CXX -DPREFIX=<installed tree>
#         -DWORK_DIR=<scratch> -DVERSION=<x.y.z> -DLIB_TYPE=STATIC_LIBRARY|SHARED_LIBRARY
#         -DC_COMPILER=... -DCXX_COMPILER=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DEXTRA_FLAGS=<flags for compiling and linking, may be empty>
#         -DC_LIBS=<libraries a C program links last, may be empty>
#         -P build_consumer.cmake
cmake_minimum_required(VERSION 3.16)

set(here ${CMAKE_CURRENT_LIST_DIR})
set(consumers)
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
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

if(MODE STREQUAL "cmake")
  if(LANG STREQUAL "C")
    set(project ${here}/cmake_c)
  else()
    set(project ${here}/cmake_cpp)
  endif()
  set(args -S ${project} -B ${WORK_DIR} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
      -DTOML_EXPECTED_VERSION=${VERSION}
      -DTOML_EXPECTED_PREFIX=${PREFIX}
      -DTOML_EXPECTED_TYPE=${LIB_TYPE}
      "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(LANG STREQUAL "C")
    list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${EXTRA_FLAGS}")
    if(C_LIBS)
      # The compiler checks link without the libraries: check by compiling.
      list(APPEND args "-DCMAKE_C_STANDARD_LIBRARIES=${C_LIBS}"
           -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY)
    endif()
  else()
    list(APPEND args -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}")
  endif()
  run("configure" ${CMAKE_COMMAND} ${args})
  run("build" ${CMAKE_COMMAND} --build ${WORK_DIR})
elseif(MODE STREQUAL "pkgconfig")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  # Only the tree under test is searched; it was moved after installation,
  # so its prefix is taken from where toml.pc lies.
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  set(pkg_config ${PKG_CONFIG} --define-prefix)
  run("pkg-config --modversion" ${pkg_config} --modversion toml)
  string(STRIP "${run_output}" modversion)
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config reports version '${modversion}', not '${VERSION}'")
  endif()
  if(LANG STREQUAL "C")
    # A C program links with or without --static: a static-only install
    # names the C++ runtime among its libraries.
    foreach(variant plain static)
      set(static_flag)
      if(variant STREQUAL "static")
        set(static_flag --static)
      endif()
      run("pkg-config" ${pkg_config} ${static_flag} --cflags --libs toml)
      separate_arguments(flags UNIX_COMMAND "${run_output}")
      run("compile" ${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic ${extra}
          ${here}/main.c ${flags} ${C_LIBS} -o ${WORK_DIR}/consumer_${variant})
      list(APPEND consumers ${WORK_DIR}/consumer_${variant})
    endforeach()
  else()
    run("pkg-config" ${pkg_config} --cflags --libs toml)
    separate_arguments(flags UNIX_COMMAND "${run_output}")
    run("compile" ${CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror -pedantic
        -Wold-style-cast -Wshadow -fno-exceptions -fno-rtti ${extra}
        ${here}/main.cpp ${flags} -o ${WORK_DIR}/consumer)
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

# A shared library is found through the environment, as an uninstalled
# tree would be; a CMake-built consumer also carries a run path to it.
set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
if(NOT consumers)
  set(consumers ${WORK_DIR}/consumer)
endif()
configure_file(${here}/expected.txt.in ${WORK_DIR}/expected.txt @ONLY)
file(READ ${WORK_DIR}/expected.txt expected)
foreach(consumer ${consumers})
  run("consumer" ${consumer})
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "${consumer} output:\n${run_output}\nexpected:\n${expected}")
  endif()
endforeach()
