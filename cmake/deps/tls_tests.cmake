# The TLS client layer's own test: tlsfetch.exe (a test tool) is built with
# the client's source, and a host-side script runs it against local TLS
# servers with a certificate authority made at test time, trusted only in a
# Wine prefix of the test's own.
if(WIN32)
    function(batkit_tls_tests)
        target_sources(tlsfetch PRIVATE ${CMAKE_SOURCE_DIR}/src/system/tls_client_win.cpp
            ${CMAKE_SOURCE_DIR}/src/system/socket_win.cpp
            ${CMAKE_SOURCE_DIR}/src/win32/wide_text.cpp)
        target_compile_definitions(tlsfetch PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
        target_compile_definitions(rootstore PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
        add_test(NAME tls COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tls/run.sh ${CMAKE_BINARY_DIR})
        set_tests_properties(tls PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
        set_property(TEST tls PROPERTY CROSSCOMPILING_EMULATOR "")
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL batkit_tls_tests)
endif()
