# The manual pages render without a single warning and hold the sections a
# reader looks for.
foreach(page quorvin jelvar pellick)
  add_test(NAME man_page_${page}_renders_cleanly
    COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/check_man.cmake)
endforeach()
