# Test pieces of the clipboard, screenshot, speech, sound, shortcut and
# manifest commands that the generic rules do not cover: the stand-in voice
# object (a DLL next to batkit.exe) and the host-side checks with real
# readers (image reader, shell link reader, PE resource reader) and a sound
# server.
if(WIN32)
    enable_testing()
    add_library(fake_voice SHARED ${CMAKE_SOURCE_DIR}/tests/fakes/fake_voice.c)
    set_target_properties(fake_voice PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_options(fake_voice PRIVATE -static -static-libgcc -Wl,--kill-at)
    target_link_libraries(fake_voice PRIVATE ole32 uuid)

    set(media_env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
    foreach(check IN ITEMS readers sound)
        add_test(NAME media_${check}
                 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/media/${check}.sh $<TARGET_FILE:batkit> ${CMAKE_BINARY_DIR})
        set_tests_properties(media_${check} PROPERTIES ENVIRONMENT "${media_env}" SKIP_RETURN_CODE 77
            RUN_SERIAL TRUE)  # changes the shared Wine session (screen size, sound server)
    endforeach()
endif()
