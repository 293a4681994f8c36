# Render a manual page with groff and with man -l, in warning mode; any
# diagnostic fails. Then check that its NAME line is readable for whatis and
# that the usual sections are there.
#   cmake -DPAGE=page.1 -DWORK_DIR=dir -P check_man.cmake
cmake_minimum_required(VERSION 3.16)

find_program(GROFF groff)
find_program(MAN man)
find_program(LEXGROG lexgrog)
if(NOT GROFF AND NOT MAN)
  message(FATAL_ERROR "neither groff nor man is installed")
endif()

function(check_clean what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what} on ${PAGE}: status ${rc}\n${err}")
  endif()
  set(rendered "${out}" PARENT_SCOPE)
endfunction()

set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
set(ENV{MANPAGER} cat)
set(ENV{PAGER} cat)
if(GROFF)
  check_clean("groff" ${GROFF} -man -Tutf8 -ww -z ${PAGE})
endif()
if(MAN)
  check_clean("man -l" ${MAN} --warnings=w -l ${PAGE})
  if(rendered STREQUAL "")
    message(FATAL_ERROR "man -l rendered nothing for ${PAGE}")
  endif()
endif()
if(LEXGROG)
  check_clean("lexgrog" ${LEXGROG} ${PAGE})
endif()

file(STRINGS ${PAGE} headings REGEX "^\\.SH ")
string(REPLACE "\"" "" headings "${headings}")
foreach(section NAME SYNOPSIS DESCRIPTION "OUTPUT FORMAT" "EXIT STATUS" EXAMPLES)
  list(FIND headings ".SH ${section}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no section .SH ${section}")
  endif()
endforeach()
