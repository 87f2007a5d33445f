# The console input commands typed at through a real Wine console: a
# host-side script that runs batkit.exe in a tmux terminal (scripts/deps/console.packages).
add_test(NAME console COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/console_input_test.sh $<TARGET_FILE:batkit>)
set_tests_properties(console PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
