/* The LZMA SDK's streaming encoder and decoder behind plain C types, so
   that the codec code needs none of the SDK's headers (which pull in the
   system headers on Windows). Built together with the SDK's sources. */
#ifndef BATKIT_LZMA_SDK_H
#define BATKIT_LZMA_SDK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills buf with up to *size bytes and sets *size to the count (0 at the
   end of the input). Returns 0, or nonzero for a read error. */
typedef int (*batkit_lzma_read_fn)(void* context, unsigned char* buf, size_t* size);
/* Takes size bytes of output. Returns 0, or nonzero to stop encoding. */
typedef int (*batkit_lzma_write_fn)(void* context, const unsigned char* buf, size_t size);

/* Encodes everything read delivers with level 5, a 16 MiB dictionary,
   lc 3, lp 0, pb 2, fb 32, the bt4 match finder and no end marker. write
   first gets the 5 property bytes, then the stream. The match finder runs
   on threads of its own (its hashing and its binary tree, beside the
   encoder's thread) on every machine, so the bytes are the same whatever
   the number of processors. read is called from the match finder's
   thread, write from the caller's. Returns 0 on success. */
int batkit_lzma_encode_stream(batkit_lzma_read_fn read, batkit_lzma_write_fn write, void* context);

/* The same with the match finder on the encoder's thread (threads 1) or on
   its own (2). The two give different, equally valid streams. */
int batkit_lzma_encode_stream_threads(batkit_lzma_read_fn read, batkit_lzma_write_fn write, void* context,
                                      int threads);

/* An LZMA1 decoder that writes into a window (a ring buffer) of recent
   output. */
typedef struct batkit_lzma_decoder batkit_lzma_decoder;

/* For the 5 property bytes and at most outputSize bytes of output: the
   window holds the dictionary size plus slack bytes or outputSize bytes,
   the smaller (slack lets output stay in the window after the decoder has
   moved on, for a writer that is still at it). NULL for unsupported
   properties or when memory is short. */
batkit_lzma_decoder* batkit_lzma_decoder_create(const unsigned char props[5], unsigned long long outputSize,
                                                size_t slack);
void batkit_lzma_decoder_destroy(batkit_lzma_decoder* d);

unsigned char* batkit_lzma_decoder_window(const batkit_lzma_decoder* d);
size_t batkit_lzma_decoder_window_size(const batkit_lzma_decoder* d);
/* Bytes of the window filled so far; set back to 0 once it is full. */
size_t batkit_lzma_decoder_position(const batkit_lzma_decoder* d);
void batkit_lzma_decoder_rewind(batkit_lzma_decoder* d);

/* Decodes from src (*srcLen bytes; the count consumed on return) until the
   window position reaches limit, the input is used up or an end marker is
   met (*endMark then set). Returns 0, or nonzero for damaged data. */
int batkit_lzma_decoder_run(batkit_lzma_decoder* d, size_t limit, const unsigned char* src, size_t* srcLen,
                            int* endMark);

#ifdef __cplusplus
}
#endif

#endif
