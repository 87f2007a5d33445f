# Delay-load stubs for every system DLL except kernel32 (and the C
# runtime): start-up is the speed every batch loop pays, so a DLL loads only
# when a command first calls into it. Handlers call Win32 functions by name
# as usual; the stubs resolve them on first use (cmake/make_delaylib.sh).
set(BATKIT_DELAYLOAD_DLLS
    user32 gdi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 advapi32
    winmm wsock32 ws2_32 secur32 crypt32 version dsound)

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
