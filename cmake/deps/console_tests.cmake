# The console input commands typed at through a real Wine console: a
# host-side script that runs batkit.exe in a tmux terminal (scripts/deps/console.packages).
if(WIN32 AND CMAKE_HOST_UNIX)
    enable_testing()
    add_test(NAME console COMMAND bash ${CMAKE_SOURCE_DIR}/tests/console/console_input_test.sh $<TARGET_FILE:batkit>)
    set_property(TEST console PROPERTY CROSSCOMPILING_EMULATOR "")
    set_tests_properties(console PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()
