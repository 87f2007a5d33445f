# libdeflate, the inflate (and CRC-32) of /unzip for entries that fit its
# buffers: for MinGW compiled from the lib/ sources of Debian's libdeflate
# source package, which scripts/deps/deflate.sh unpacks under build/deps at
# the version of the installed libdeflate-dev; natively the installed
# library itself. Only the decompressor, the CRC-32 and their CPU feature
# checks are built.
if(WIN32)
    file(GLOB BATKIT_LIBDEFLATE_DIR LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/build/deps/libdeflate-*)
    if(NOT BATKIT_LIBDEFLATE_DIR)
        message(FATAL_ERROR "libdeflate sources not found in build/deps/libdeflate-*: run scripts/setup")
    endif()
    list(GET BATKIT_LIBDEFLATE_DIR 0 BATKIT_LIBDEFLATE_DIR)
    add_library(batkit_libdeflate STATIC
        ${BATKIT_LIBDEFLATE_DIR}/lib/deflate_decompress.c
        ${BATKIT_LIBDEFLATE_DIR}/lib/crc32.c
        ${BATKIT_LIBDEFLATE_DIR}/lib/utils.c
        ${BATKIT_LIBDEFLATE_DIR}/lib/x86/cpu_features.c)
    target_include_directories(batkit_libdeflate PUBLIC ${BATKIT_LIBDEFLATE_DIR})
    target_compile_options(batkit_libdeflate PRIVATE -O2 -w)
else()
    find_path(BATKIT_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
    find_library(BATKIT_LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)
    add_library(batkit_libdeflate UNKNOWN IMPORTED)
    set_target_properties(batkit_libdeflate PROPERTIES
        IMPORTED_LOCATION ${BATKIT_LIBDEFLATE_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${BATKIT_LIBDEFLATE_INCLUDE})
endif()
list(APPEND BATKIT_CORE_LIBS batkit_libdeflate)
