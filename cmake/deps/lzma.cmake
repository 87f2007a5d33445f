# The LZMA SDK's encoder (with its multithreaded match finder) and decoder,
# built from the C sources of Debian's 7zip source package that
# scripts/deps/lzma.sh unpacks under build/deps, as a static library for
# both builds. The small glue file puts the streaming interface behind
# plain C types.
file(GLOB BATKIT_LZMA_SDK_DIR LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/build/deps/7zip-*/C)
if(NOT BATKIT_LZMA_SDK_DIR OR NOT EXISTS ${BATKIT_LZMA_SDK_DIR}/LzFindMt.c)
    message(FATAL_ERROR "LZMA SDK sources not found in build/deps/7zip-*/C: run scripts/setup")
endif()
list(GET BATKIT_LZMA_SDK_DIR 0 BATKIT_LZMA_SDK_DIR)
add_library(batkit_lzma_sdk STATIC
    ${BATKIT_LZMA_SDK_DIR}/LzmaEnc.c
    ${BATKIT_LZMA_SDK_DIR}/LzmaDec.c
    ${BATKIT_LZMA_SDK_DIR}/LzFind.c
    ${BATKIT_LZMA_SDK_DIR}/LzFindMt.c
    ${BATKIT_LZMA_SDK_DIR}/LzFindOpt.c
    ${BATKIT_LZMA_SDK_DIR}/Threads.c
    ${BATKIT_LZMA_SDK_DIR}/CpuArch.c
    ${CMAKE_SOURCE_DIR}/src/transform/lzma/lzma_sdk.c)
target_include_directories(batkit_lzma_sdk PRIVATE ${BATKIT_LZMA_SDK_DIR})
target_compile_options(batkit_lzma_sdk PRIVATE -O2 -w)
if(WIN32)
    # The match finder's threads wait on events and semaphores that spin
    # before they sleep (src/transform/lzma/lzma_sync_win.c): its calls of the
    # SDK's synchronisation functions are renamed to those.
    target_sources(batkit_lzma_sdk PRIVATE ${CMAKE_SOURCE_DIR}/src/transform/lzma/lzma_sync_win.c)
    set(renamed Handle_WaitObject HandlePtr_Close Event_Set Event_Reset AutoResetEvent_CreateNotSignaled
        Semaphore_OptCreateInit Semaphore_Release1)
    list(TRANSFORM renamed REPLACE "(.+)" "\\1=batkit_\\1")
    set_source_files_properties(${BATKIT_LZMA_SDK_DIR}/LzFindMt.c PROPERTIES COMPILE_DEFINITIONS "${renamed}")
else()
    find_package(Threads REQUIRED)
    target_compile_definitions(batkit_lzma_sdk PRIVATE _GNU_SOURCE)
    # The SDK reads and writes 32-bit words at any address on x86 and
    # shifts negative numbers, both on purpose; the sanitized builds check
    # everything else in it.
    target_compile_options(batkit_lzma_sdk PRIVATE -fno-sanitize=alignment,shift)
    target_link_libraries(batkit_lzma_sdk PUBLIC Threads::Threads)
endif()
list(APPEND BATKIT_CORE_LIBS batkit_lzma_sdk)
