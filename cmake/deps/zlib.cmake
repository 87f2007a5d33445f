# zlib: for MinGW from Debian's libz-mingw-w64-dev (linked statically into
# the Windows program), natively from zlib1g-dev for the host builds. The
# pure core's piece deflater needs it in both; minizip links it too.
if(WIN32)
    find_library(BATKIT_ZLIB_STATIC NAMES libz.a REQUIRED)
    find_path(BATKIT_ZLIB_INCLUDE zlib.h REQUIRED)
    add_library(batkit_zlib STATIC IMPORTED)
    set_target_properties(batkit_zlib PROPERTIES
        IMPORTED_LOCATION ${BATKIT_ZLIB_STATIC}
        INTERFACE_INCLUDE_DIRECTORIES ${BATKIT_ZLIB_INCLUDE})
else()
    find_package(ZLIB REQUIRED)
    add_library(batkit_zlib ALIAS ZLIB::ZLIB)
endif()
list(APPEND BATKIT_CORE_LIBS batkit_zlib)
