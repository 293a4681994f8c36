# Compile checks of the C++ interface: each case of a source is compiled on
# its own with the library's include path, and must compile or must be
# refused on the deleted function named.
#   <case>:<deleted function, or - when the case must compile>
set(TOML_COMPILE_CHECKS ${CMAKE_CURRENT_SOURCE_DIR}/compile_checks)

foreach(pair
    root_of_named_result:-
    root_of_const_document:-
    release_of_temporary_result:-
    test_of_temporary_result:-
    root_of_temporary_result:root
    get_of_temporary_result:get
    root_of_temporary_document:root
    root_of_moved_document:root
    root_of_moved_const_document:root)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 case)
  list(GET pair 1 deleted)
  if(deleted STREQUAL "-")
    set(deleted "")
  endif()
  add_test(NAME cpp_views_of_temporaries_${case}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
      -DSOURCE=${TOML_COMPILE_CHECKS}/views_of_temporaries.cpp -DCASE=${case}
      "-DINCLUDES=$<TARGET_PROPERTY:toml,INTERFACE_INCLUDE_DIRECTORIES>"
      -DDELETED=${deleted} -P ${TOML_COMPILE_CHECKS}/compile_case.cmake)
endforeach()
