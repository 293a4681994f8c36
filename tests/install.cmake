# Package tests: install the build once into a scratch prefix (moved after
# installation, to prove the tree relocatable), then build small consumers
# against it with find_package and with pkg-config, in C and in C++, and run
# the installed programs.
include(GNUInstallDirs)

set(TOML_TEST_PREFIX ${CMAKE_BINARY_DIR}/install-test/prefix)
set(TOML_TEST_SCRATCH ${CMAKE_BINARY_DIR}/install-test/work)
set(TOML_CONSUMER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/consumer)

set(TOML_TEST_PROGRAMS)
foreach(program quorvin jelvar pellick)
  if(TARGET ${program})
    list(APPEND TOML_TEST_PROGRAMS ${program})
  endif()
endforeach()

if(BUILD_SHARED_LIBS)
  set(TOML_TEST_LIB_TYPE SHARED_LIBRARY)
else()
  set(TOML_TEST_LIB_TYPE STATIC_LIBRARY)
endif()

# A consumer of an instrumented library must link the sanitizer runtimes;
# it is instrumented the same way, so a fault in it is reported too.
# Clang's C driver leaves out the C++ part of the UBSan runtime, which the
# instrumented C++ library calls into; that part needs the C++ runtime even
# to link an empty C program.
set(TOML_CONSUMER_FLAGS "")
set(TOML_CONSUMER_C_LIBS "")
if(TOML_SANITIZE)
  set(TOML_CONSUMER_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=all")
  if(CMAKE_C_COMPILER_ID MATCHES "Clang")
    string(APPEND TOML_CONSUMER_FLAGS " -fsanitize-link-c++-runtime")
    set(TOML_CONSUMER_C_LIBS "-lstdc++")
  endif()
endif()

add_test(NAME install_tree_is_complete_and_relocatable
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSTAGE=${CMAKE_BINARY_DIR}/install-test/stage
    -DPREFIX=${TOML_TEST_PREFIX}
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
    -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}
    -DBINDIR=${CMAKE_INSTALL_BINDIR}
    -DMANDIR=${CMAKE_INSTALL_MANDIR}
    -DVERSION=${PROJECT_VERSION}
    -DSHARED=${BUILD_SHARED_LIBS}
    "-DPROGRAMS=${TOML_TEST_PROGRAMS}"
    -P ${TOML_CONSUMER_DIR}/install_tree.cmake)
set_tests_properties(install_tree_is_complete_and_relocatable PROPERTIES
  FIXTURES_SETUP toml_installed
  LABELS package)

foreach(mode cmake pkgconfig)
  foreach(lang C CXX)
    set(name consumer_${mode}_${lang})
    string(TOLOWER ${name} name)
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND}
        -DMODE=${mode}
        -DLANG=${lang}
        -DPREFIX=${TOML_TEST_PREFIX}
        -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
        -DWORK_DIR=${TOML_TEST_SCRATCH}/${name}
        -DVERSION=${PROJECT_VERSION}
        -DLIB_TYPE=${TOML_TEST_LIB_TYPE}
        -DC_COMPILER=${CMAKE_C_COMPILER}
        -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
        -DGENERATOR=${CMAKE_GENERATOR}
        -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
        "-DEXTRA_FLAGS=${TOML_CONSUMER_FLAGS}"
        "-DC_LIBS=${TOML_CONSUMER_C_LIBS}"
        -P ${TOML_CONSUMER_DIR}/build_consumer.cmake)
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED toml_installed
      LABELS package)
  endforeach()
endforeach()

# The installed programs run from the moved tree (a shared library is found
# through their relative run path) on the same sample.
foreach(program ${TOML_TEST_PROGRAMS})
  if(program STREQUAL "pellick")
    set(args "")
  else()
    set(args sample.toml)
  endif()
  add_test(NAME installed_${program}_runs
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=${TOML_TEST_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}
      "-DARGS=${args}"
      -DWORK_DIR=${TOML_TEST_SCRATCH}/${program}
      -DSAMPLE=${TOML_CONSUMER_DIR}/sample.toml
      -DEXPECTED=${TOML_CONSUMER_DIR}/${program}.out
      -P ${TOML_CONSUMER_DIR}/run_and_compare.cmake)
  set_tests_properties(installed_${program}_runs PROPERTIES
    FIXTURES_REQUIRED toml_installed
    LABELS package)
endforeach()

# Inside the build, the library target exposes its public headers only.
add_test(NAME library_exposes_only_its_public_headers
  COMMAND ${CMAKE_COMMAND}
    "-DDIRS=$<JOIN:$<TARGET_PROPERTY:toml,INTERFACE_INCLUDE_DIRECTORIES>,|>"
    -P ${TOML_CONSUMER_DIR}/public_headers.cmake)
set_tests_properties(library_exposes_only_its_public_headers PROPERTIES LABELS package)

# The helpers of the scripts, sourced with stand-ins for what they read.
find_program(TOML_BASH bash)
if(TOML_BASH)
  add_test(NAME setup_counts_pending_triggers_as_installed
    COMMAND ${TOML_BASH} ${TOML_CONSUMER_DIR}/setup_status.sh ${PROJECT_SOURCE_DIR}
            ${TOML_TEST_SCRATCH}/setup_status)
  add_test(NAME test_script_jobs_follow_cpu_quota
    COMMAND ${TOML_BASH} ${TOML_CONSUMER_DIR}/cpu_count.sh ${PROJECT_SOURCE_DIR}
            ${TOML_TEST_SCRATCH}/cpu_count)
  set_tests_properties(setup_counts_pending_triggers_as_installed
    test_script_jobs_follow_cpu_quota PROPERTIES LABELS scripts)
endif()

# The library used without installing it: the build tree's package, the
# source tree as a subdirectory, and FetchContent from the source directory.
foreach(from package subdirectory fetchcontent)
  add_test(NAME consumer_in_tree_${from}
    COMMAND ${CMAKE_COMMAND}
      -DFROM=${from}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/in-tree-test/${from}
      -DVERSION=${PROJECT_VERSION}
      -DC_COMPILER=${CMAKE_C_COMPILER}
      -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
      "-DEXTRA_FLAGS=${TOML_CONSUMER_FLAGS}"
      -P ${TOML_CONSUMER_DIR}/build_in_tree.cmake)
  set_tests_properties(consumer_in_tree_${from} PROPERTIES LABELS package)
endforeach()
