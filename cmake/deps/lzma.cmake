# The LZMA SDK's encoder and decoder, built from the C sources that Debian's
# lzma-dev package installs, as a static library for both builds (single
# threaded: the SDK's multi-threaded match finder is not shipped). The small
# glue file puts the one-call interface behind plain C types.
set(BATKIT_LZMA_SDK_DIR /usr/include/lzma)
if(NOT EXISTS ${BATKIT_LZMA_SDK_DIR}/LzmaEnc.c)
    message(FATAL_ERROR "LZMA SDK sources not found in ${BATKIT_LZMA_SDK_DIR}: run scripts/setup (package lzma-dev)")
endif()
add_library(batkit_lzma_sdk STATIC
    ${BATKIT_LZMA_SDK_DIR}/LzmaEnc.c
    ${BATKIT_LZMA_SDK_DIR}/LzmaDec.c
    ${BATKIT_LZMA_SDK_DIR}/LzFind.c
    ${CMAKE_SOURCE_DIR}/src/transform/lzma_sdk.c)
target_include_directories(batkit_lzma_sdk PRIVATE ${BATKIT_LZMA_SDK_DIR})
target_compile_definitions(batkit_lzma_sdk PRIVATE _7ZIP_ST)
target_compile_options(batkit_lzma_sdk PRIVATE -O2 -w)
if(WIN32)
    target_compile_options(batkit_lzma_sdk PRIVATE -ffunction-sections -fdata-sections)
endif()
list(APPEND BATKIT_CORE_LIBS batkit_lzma_sdk)

# The whole-file commands (Base64, ciphers, LZMA) hold files of up to 2 GiB
# and their results in memory at once: let the 32-bit program use the 4 GiB
# address space that 64-bit Windows gives a large-address-aware program.
if(WIN32)
    list(APPEND BATKIT_WIN_LIBS -Wl,--large-address-aware)
endif()
