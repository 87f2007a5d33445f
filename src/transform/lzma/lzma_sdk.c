/*
 * Adapts plain C read and write callbacks to the LZMA SDK's stream interfaces, and wraps its
 * decoder so that the caller can see the window. Encoding is a single call that pulls input and
 * pushes output through the callbacks. Decoding is driven by the caller: create, then run up to a
 * limit, take the new bytes from the window, rewind when it is full, and finally destroy.
 */
#include "lzma_sdk.h"

#include <stddef.h>
#include <stdlib.h>

#include "LzmaDec.h"
#include "LzmaEnc.h"

static void* sdkAlloc(ISzAllocPtr p, size_t size) {
    (void)p;
    return malloc(size);
}

static void sdkFree(ISzAllocPtr p, void* address) {
    (void)p;
    free(address);
}

static const ISzAlloc allocator = {sdkAlloc, sdkFree};

typedef struct {
    ISeqInStream in;
    ISeqOutStream out;
    batkit_lzma_read_fn read;
    batkit_lzma_write_fn write;
    void* context;
} Streams;

static SRes readStream(ISeqInStreamPtr p, void* buf, size_t* size) {
    /* The SDK hands back only the address of the embedded in member, so subtracting its offset
       recovers the enclosing Streams and with it the callbacks. */
    const Streams* s = (const Streams*)((const char*)p - offsetof(Streams, in));
    return s->read(s->context, (unsigned char*)buf, size) == 0 ? SZ_OK : SZ_ERROR_READ;
}

static size_t writeStream(ISeqOutStreamPtr p, const void* buf, size_t size) {
    const Streams* s = (const Streams*)((const char*)p - offsetof(Streams, out));
    /* The SDK takes a count other than size as a write error, so 0 ends the encoding. */
    return s->write(s->context, (const unsigned char*)buf, size) == 0 ? size : 0;
}

int batkit_lzma_encode_stream_threads(batkit_lzma_read_fn read, batkit_lzma_write_fn write, void* context,
                                      int threads) {
    CLzmaEncProps p;
    Streams s;
    Byte props[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    SRes res;
    CLzmaEncHandle enc = LzmaEnc_Create(&allocator);
    if (enc == NULL) return 1;
    LzmaEncProps_Init(&p);
    p.level = 5;
    p.dictSize = 1u << 24;
    p.lc = 3;
    p.lp = 0;
    p.pb = 2;
    p.fb = 32;
    p.numThreads = threads;
    p.writeEndMark = 0;
    s.in.Read = readStream;
    s.out.Write = writeStream;
    s.read = read;
    s.write = write;
    s.context = context;
    res = LzmaEnc_SetProps(enc, &p);
    if (res == SZ_OK) res = LzmaEnc_WriteProperties(enc, props, &propsSize);
    /* LzmaEnc_Encode emits only the stream, so the properties must go out before it. */
    if (res == SZ_OK && (propsSize != LZMA_PROPS_SIZE || write(context, props, LZMA_PROPS_SIZE) != 0))
        res = SZ_ERROR_WRITE;
    if (res == SZ_OK) res = LzmaEnc_Encode(enc, &s.out, &s.in, NULL, &allocator, &allocator);
    LzmaEnc_Destroy(enc, &allocator, &allocator);
    return res == SZ_OK ? 0 : 1;
}

int batkit_lzma_encode_stream(batkit_lzma_read_fn read, batkit_lzma_write_fn write, void* context) {
    return batkit_lzma_encode_stream_threads(read, write, context, 2);
}

struct batkit_lzma_decoder {
    CLzmaDec dec;
};

batkit_lzma_decoder* batkit_lzma_decoder_create(const unsigned char props[5], unsigned long long outputSize,
                                                size_t slack) {
    CLzmaProps decoded;
    batkit_lzma_decoder* d;
    unsigned long long wanted;
    size_t window;
    if (LzmaProps_Decode(&decoded, props, LZMA_PROPS_SIZE) != SZ_OK) return NULL;
    if (outputSize == 0) outputSize = 1;
    /* Added in 64 bits so that the sum cannot wrap where size_t has 32. With a 16 MiB dictionary
       and 4 MiB slack, a 100 MiB output gets a 20 MiB window and a 1 MiB output gets 1 MiB. */
    wanted = (unsigned long long)decoded.dicSize + slack;
    if (wanted > outputSize) wanted = outputSize;
    if (wanted > (size_t)-1) return NULL;
    window = (size_t)wanted;
    d = (batkit_lzma_decoder*)malloc(sizeof *d);
    if (d == NULL) return NULL;
    LzmaDec_Construct(&d->dec);
    if (LzmaDec_AllocateProbs(&d->dec, props, LZMA_PROPS_SIZE, &allocator) != SZ_OK) {
        free(d);
        return NULL;
    }
    /* The window is allocated here, not by the SDK, because its size differs from the
       dictionary's; destroy therefore frees it separately from the probabilities. */
    d->dec.dic = (Byte*)malloc(window);
    if (d->dec.dic == NULL) {
        LzmaDec_FreeProbs(&d->dec, &allocator);
        free(d);
        return NULL;
    }
    d->dec.dicBufSize = window;
    LzmaDec_Init(&d->dec);
    d->dec.dicPos = 0;
    return d;
}

void batkit_lzma_decoder_destroy(batkit_lzma_decoder* d) {
    if (d == NULL) return;
    free(d->dec.dic);
    LzmaDec_FreeProbs(&d->dec, &allocator);
    free(d);
}

unsigned char* batkit_lzma_decoder_window(const batkit_lzma_decoder* d) { return d->dec.dic; }
size_t batkit_lzma_decoder_window_size(const batkit_lzma_decoder* d) { return d->dec.dicBufSize; }
size_t batkit_lzma_decoder_position(const batkit_lzma_decoder* d) { return d->dec.dicPos; }
/* Only the position moves: the old bytes and the decoder state stay, so matches can still reach
   back across the wrap. That works only when the window is full. */
void batkit_lzma_decoder_rewind(batkit_lzma_decoder* d) { d->dec.dicPos = 0; }

int batkit_lzma_decoder_run(batkit_lzma_decoder* d, size_t limit, const unsigned char* src, size_t* srcLen,
                            int* endMark) {
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    /* limit is a position in the window, not a count. LZMA_FINISH_ANY lets decoding stop there
       even inside a match, whose rest follows in the next call. */
    const SRes res = LzmaDec_DecodeToDic(&d->dec, limit, src, srcLen, LZMA_FINISH_ANY, &status);
    *endMark = status == LZMA_STATUS_FINISHED_WITH_MARK;
    return res == SZ_OK ? 0 : 1;
}
