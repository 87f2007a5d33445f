# Host-side interoperability check of the transform commands with md5sum,
# sha1sum, gzip, base64, openssl and xz (tests/interop/transforms.sh); the
# Windows build only, since it runs the real program under Wine.
if(WIN32)
    enable_testing()
    add_test(NAME transforms_interop
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/interop/transforms.sh $<TARGET_FILE:batkit>)
    set_tests_properties(transforms_interop PROPERTIES
        SKIP_RETURN_CODE 77
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    set_property(TEST transforms_interop PROPERTY CROSSCOMPILING_EMULATOR "")
endif()
