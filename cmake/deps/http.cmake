# /download against real HTTP servers on loopback (python3, nginx, busybox;
# scripts/deps/http.packages).
if(WIN32)
    add_test(NAME http_interop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/http/interop.sh $<TARGET_FILE:batkit>)
    set_tests_properties(http_interop PROPERTIES
        SKIP_RETURN_CODE 77
        TIMEOUT 600
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    set_property(TEST http_interop PROPERTY CROSSCOMPILING_EMULATOR "")
endif()
