# Run a program and compare its standard output with a file; it must exit
# with status 0 (or STATUS) and write nothing to standard error (or what
# the file EXPECTED_ERR holds).
#
#   cmake -DPROGRAM=... [-DARGS="a;b"] [-DWORK_DIR=...] [-DSAMPLE=file]
#         [-DSTATUS=n -DEXPECTED_ERR=file] [-DEMULATOR="qemu-aarch64;-L;dir"]
#         -DEXPECTED=file -P run_and_compare.cmake
# SAMPLE, when given, is copied to WORK_DIR/sample.toml first. EMULATOR, in
# a cross build, is the command line that runs the target's program.
cmake_minimum_required(VERSION 3.16)

if(NOT WORK_DIR)
  get_filename_component(WORK_DIR ${PROGRAM} DIRECTORY)
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
if(SAMPLE)
  configure_file(${SAMPLE} ${WORK_DIR}/sample.toml COPYONLY)
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
set(expected_err "")
if(EXPECTED_ERR)
  file(READ ${EXPECTED_ERR} expected_err)
endif()
if(NOT rc EQUAL STATUS OR NOT err STREQUAL expected_err OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: status ${rc}\nstderr:\n${err}\n"
                      "expected stderr:\n${expected_err}\n"
                      "stdout:\n${out}\nexpected:\n${expected}")
endif()
