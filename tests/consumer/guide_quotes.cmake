# Every example file must appear in the guide word for word, as the body of
# a fenced code block, so that the guide shows what the tests build and run.
#   cmake -DGUIDE=guide.md -DFILES="a;b" -P guide_quotes.cmake
cmake_minimum_required(VERSION 3.16)
file(READ ${GUIDE} guide)
foreach(f ${FILES})
  file(READ ${f} text)
  string(FIND "${guide}" "\n${text}```\n" at)
  if(at EQUAL -1)
    get_filename_component(name ${f} NAME)
    message(FATAL_ERROR "${GUIDE} does not quote ${name} as it stands")
  endif()
endforeach()
