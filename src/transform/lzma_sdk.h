/* The LZMA SDK's one-call encoder and decoder behind plain C types, so
   that the codec code needs none of the SDK's headers (which pull in the
   system headers on Windows). Built together with the SDK's sources. */
#ifndef BATKIT_LZMA_SDK_H
#define BATKIT_LZMA_SDK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes with level 5, a 16 MiB dictionary, lc 3, lp 0, pb 2, fb 32, one
   thread and no end marker; writes the 5 property bytes to props. Returns
   0 on success; *destLen is the capacity on entry and the stream length on
   return. */
int batkit_lzma_encode(unsigned char* dest, size_t* destLen, const unsigned char* src, size_t srcLen,
                       unsigned char props[5]);

/* Decodes until *destLen bytes are produced, an end marker is met or the
   input runs out. Returns 0 when the data was valid; *destLen is then the
   bytes produced and *endMark tells whether an end marker closed the
   stream. */
int batkit_lzma_decode(unsigned char* dest, size_t* destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char props[5], int* endMark);

#ifdef __cplusplus
}
#endif

#endif
