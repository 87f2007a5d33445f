# Host-side checks of the screenshot, shortcut and manifest commands with
# real readers (image reader, shell link reader, PE resource reader), and
# of /play against a sound server.
foreach(check IN ITEMS readers sound)
    add_test(NAME media_${check}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${check}.sh $<TARGET_FILE:batkit> ${CMAKE_BINARY_DIR})
    # They change the shared Wine session (screen size, sound server).
    set_tests_properties(media_${check} PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()
