# minizip compiled here from the contrib folder of Debian's zlib source
# package, which scripts/deps/zip.sh unpacks under build/deps/, on top of
# zlib (cmake/deps/zlib.cmake). Only the Windows program uses it.
if(NOT WIN32)
    return()
endif()

if(NOT BATKIT_MINIZIP_DIR)
    # Checked at every build: when scripts/deps/zip.sh replaces the sources with
    # those of a newer zlib, the build configures itself afresh for them.
    file(GLOB minizip_found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/build/deps/zlib-*/contrib/minizip/zip.c)
    list(LENGTH minizip_found minizip_count)
    if(minizip_count EQUAL 0)
        message(FATAL_ERROR "minizip sources missing: run scripts/setup (scripts/deps/zip.sh)")
    endif()
    list(GET minizip_found 0 minizip_zip_c)
    get_filename_component(minizip_dir ${minizip_zip_c} DIRECTORY)
    set(BATKIT_MINIZIP_DIR ${minizip_dir})  # found afresh at each configure
endif()

add_library(batkit_minizip STATIC
    ${BATKIT_MINIZIP_DIR}/zip.c ${BATKIT_MINIZIP_DIR}/unzip.c ${BATKIT_MINIZIP_DIR}/ioapi.c)
# No encryption is ever written or read, so the traditional cipher is left out.
target_compile_definitions(batkit_minizip PRIVATE NOCRYPT NOUNCRYPT)
target_compile_options(batkit_minizip PRIVATE -w -O2)
target_include_directories(batkit_minizip SYSTEM PUBLIC ${BATKIT_MINIZIP_DIR})
target_link_libraries(batkit_minizip PUBLIC batkit_zlib)

list(APPEND BATKIT_WIN_LIBS batkit_minizip)
