# Delay-load stubs for every system DLL except kernel32 (and the C
# runtime): start-up is the speed every batch loop pays, so a DLL loads only
# when a command first calls into it. Handlers call Win32 functions by name
# as usual; the stubs resolve them on first use (cmake/make_delaylib.sh).
set(BATKIT_DELAYLOAD_DLLS
    user32 gdi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 advapi32
    winmm wsock32 ws2_32 secur32 crypt32 version dsound winhttp normaliz)

find_program(BATKIT_NM NAMES i686-w64-mingw32-nm REQUIRED)
find_program(BATKIT_AS NAMES i686-w64-mingw32-as REQUIRED)

set(BATKIT_DELAY_OBJECT "${CMAKE_BINARY_DIR}/delayload/delayload.obj")
set(delay_args "")
set(delay_deps "")
foreach(dll IN LISTS BATKIT_DELAYLOAD_DLLS)
    set(implib "/usr/i686-w64-mingw32/lib/lib${dll}.a")
    list(APPEND delay_args "${implib}" "${dll}.dll")
    list(APPEND delay_deps "${implib}")
endforeach()
add_custom_command(
    OUTPUT "${BATKIT_DELAY_OBJECT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/delayload"
    COMMAND sh "${CMAKE_SOURCE_DIR}/cmake/make_delaylib.sh" "${BATKIT_NM}" "${BATKIT_AS}"
            "${BATKIT_DELAY_OBJECT}" ${delay_args}
    DEPENDS ${delay_deps} "${CMAKE_SOURCE_DIR}/cmake/make_delaylib.sh"
    VERBATIM)
set_source_files_properties("${BATKIT_DELAY_OBJECT}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

# Stubs for functions no system has, for the Windows unit test of the rule
# above (a missing DLL or function behaves as a function that returns 0 and
# pops its arguments): one in a DLL that does not exist, one that kernel32
# does not export. Made by the same generator from import libraries that
# dlltool builds from two small definition files.
find_program(BATKIT_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
set(delay_test_dir "${CMAKE_BINARY_DIR}/delayload/absent")
set(BATKIT_DELAY_TEST_OBJECT "${delay_test_dir}/absent.obj")
file(CONFIGURE OUTPUT "${delay_test_dir}/absent_dll.def"
    CONTENT "LIBRARY batkit_absent.dll\nEXPORTS\nBatkitAbsentDllFunction@12\n")
file(CONFIGURE OUTPUT "${delay_test_dir}/absent_function.def"
    CONTENT "LIBRARY kernel32.dll\nEXPORTS\nBatkitAbsentKernel32Function@8\n")
add_custom_command(
    OUTPUT "${BATKIT_DELAY_TEST_OBJECT}"
    COMMAND ${BATKIT_DLLTOOL} -d "${delay_test_dir}/absent_dll.def" -l "${delay_test_dir}/libabsent_dll.a"
    COMMAND ${BATKIT_DLLTOOL} -d "${delay_test_dir}/absent_function.def" -l "${delay_test_dir}/libabsent_function.a"
    COMMAND sh "${CMAKE_SOURCE_DIR}/cmake/make_delaylib.sh" "${BATKIT_NM}" "${BATKIT_AS}"
            "${BATKIT_DELAY_TEST_OBJECT}" "${delay_test_dir}/libabsent_dll.a" batkit_absent.dll
            "${delay_test_dir}/libabsent_function.a" kernel32.dll
    DEPENDS "${delay_test_dir}/absent_dll.def" "${delay_test_dir}/absent_function.def"
            "${CMAKE_SOURCE_DIR}/cmake/make_delaylib.sh"
    VERBATIM)
set_source_files_properties("${BATKIT_DELAY_TEST_OBJECT}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
# A custom command's output is built only for targets of its own directory;
# the unit test program is defined under tests/, so it depends on this target.
add_custom_target(batkit_delay_test_stubs DEPENDS "${BATKIT_DELAY_TEST_OBJECT}")
