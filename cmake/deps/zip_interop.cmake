# Host-side interop checks of /zip and /unzip against Info-ZIP, 7z and
# Python's zipfile (tests/interop/zip_interop.py runs batkit.exe under Wine).
if(NOT WIN32)
    return()
endif()
find_program(BATKIT_PYTHON3 NAMES python3)
if(BATKIT_PYTHON3)
    enable_testing()
    add_test(NAME zip_interop
             COMMAND ${BATKIT_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/interop/zip_interop.py $<TARGET_FILE:batkit>)
    set_tests_properties(zip_interop PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT
        "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()
