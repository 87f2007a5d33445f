# The Windows program: the Win32 layer as a library, and batkit.exe made of
# start-up, version resource, delay-load stubs and the whole of that layer.
enable_language(RC)
include(${CMAKE_SOURCE_DIR}/cmake/delayload.cmake)

# The Windows API level and header trimming that every Win32 unit of the
# project is compiled with.
add_library(batkit_win32_api INTERFACE)
target_compile_definitions(batkit_win32_api INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# -static: no libstdc++, libgcc or winpthread DLL beside a program.
set(BATKIT_STATIC_LINK -static -static-libgcc -static-libstdc++)

# The one version source: the project version above becomes a header
# that /version, the version resource and scripts/package (the release
# file's name) all read.
set(BATKIT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(BATKIT_VERSION_HEADER ${BATKIT_GENERATED_DIR}/batkit_version.h)
configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in ${BATKIT_VERSION_HEADER} @ONLY)
set_source_files_properties(${CMAKE_SOURCE_DIR}/res/batkit.rc PROPERTIES OBJECT_DEPENDS ${BATKIT_VERSION_HEADER})

# Handlers, Win32 subsystem code and the RAII layer, compiled once: batkit.exe
# takes all of it, a test program (the unit tests, the TLS test tool) only
# the objects it calls. It links no system import library: in batkit.exe
# the delay-load stubs satisfy those calls, in the test programs the system
# libraries do (BATKIT_TEST_WIN_LIBS in tests/CMakeLists.txt).
add_library(batkit_win STATIC ${BATKIT_WIN_SOURCES})
target_include_directories(batkit_win PUBLIC ${BATKIT_GENERATED_DIR})
target_compile_options(batkit_win PRIVATE ${BATKIT_WARNINGS})
target_link_libraries(batkit_win PUBLIC batkit_core batkit_win32_api ${BATKIT_WIN_LIBS})

add_executable(batkit ${CMAKE_SOURCE_DIR}/src/frontend/main.cpp ${CMAKE_SOURCE_DIR}/res/batkit.rc ${BATKIT_DELAY_OBJECT})
target_include_directories(batkit PRIVATE ${BATKIT_GENERATED_DIR})
target_compile_options(batkit PRIVATE ${BATKIT_WARNINGS})
# The whole archive: every handler is in, whether or not the start-up code
# names it. The delay-load stubs are objects of the program itself, so they,
# not the ordinary import libraries, satisfy every call into those DLLs.
target_link_libraries(batkit PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,batkit_win>")
# The commands that hold a whole file in memory (a preference file, a sound
# played from a file) and /unlzma's dictionary (up to the stored size) take up
# to 2 GiB - 1: large-address-aware, the 32-bit program gets the 4 GiB address
# space that 64-bit Windows gives it, so such a block fits beside the program.
target_link_options(batkit PRIVATE ${BATKIT_STATIC_LINK} -s -Wl,--gc-sections -Wl,--large-address-aware)
