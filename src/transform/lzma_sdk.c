#include "lzma_sdk.h"

#include <stdlib.h>

#include "LzmaDec.h"
#include "LzmaEnc.h"

static void* sdkAlloc(void* p, size_t size) {
    (void)p;
    return malloc(size);
}

static void sdkFree(void* p, void* address) {
    (void)p;
    free(address);
}

static ISzAlloc allocator = {sdkAlloc, sdkFree};

int batkit_lzma_encode(unsigned char* dest, size_t* destLen, const unsigned char* src, size_t srcLen,
                       unsigned char props[5]) {
    CLzmaEncProps p;
    SizeT out = *destLen;
    SizeT propsSize = LZMA_PROPS_SIZE;
    SRes res;
    LzmaEncProps_Init(&p);
    p.level = 5;
    p.dictSize = 1u << 24;
    p.lc = 3;
    p.lp = 0;
    p.pb = 2;
    p.fb = 32;
    p.numThreads = 1;
    p.writeEndMark = 0;
    res = LzmaEncode(dest, &out, src, srcLen, &p, props, &propsSize, 0, NULL, &allocator, &allocator);
    *destLen = out;
    return res == SZ_OK && propsSize == LZMA_PROPS_SIZE ? 0 : 1;
}

int batkit_lzma_decode(unsigned char* dest, size_t* destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char props[5], int* endMark) {
    SizeT out = *destLen;
    SizeT in = srcLen;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes res = LzmaDecode(dest, &out, src, &in, props, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &allocator);
    *destLen = out;
    *endMark = status == LZMA_STATUS_FINISHED_WITH_MARK;
    /* Running out of input before the output is full is not an error of
       the data as such; the caller compares the size it got. */
    if (res == SZ_ERROR_INPUT_EOF) return 0;
    return res == SZ_OK ? 0 : 1;
}
