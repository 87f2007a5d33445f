# The console input commands typed at through a real Wine console: a
# host-side script that runs batkit.exe in a tmux terminal (scripts/deps/console.packages).
add_test(NAME console COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/console_input_test.sh $<TARGET_FILE:batkit>)
set_tests_properties(console PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
# Results in the console's code page: batch files run by Wine's cmd under a
# terminal after chcp, and without a console.
add_test(NAME console_code_pages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/code_pages_test.sh $<TARGET_FILE:batkit> $<TARGET_FILE:confirm_dialogs>)
set_tests_properties(console_code_pages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS desktop RESOURCE_LOCK desktop)
