# The program tests run the built programs as processes; the quorvin and
# jelvar tests also drive the printers in-process.
foreach(prog quorvin jelvar pellick)
  add_dependencies(${prog}_test ${prog})
endforeach()
target_link_libraries(quorvin_test PRIVATE quorvin_print)
target_link_libraries(jelvar_test PRIVATE jelvar_print)
target_link_libraries(cli_test PRIVATE toml_cli)
