/*
 * The other way a player can take the library: compiled as C against
 * pelkin.h and linked with the import library libpelkin.dll.a, so that the
 * loader binds the six imports when the program starts.
 */
#include <stdio.h>

#include "pelkin.h"

/* A 2 x 2 GIF: global table {0x336699, 0xFFFFFF}, one image of index 1, a
 * graphic control extension with a delay of 5 hundredths. */
static const uint8_t kGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, /* GIF89a 2x2 */
    0x00, 0x33, 0x66, 0x99, 0xFF, 0xFF, 0xFF,                               /* table */
    0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00,                         /* delay 5 */
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00,             /* image */
    0x02, 0x02, 0x8C, 0x53, 0x00,                                           /* LZW */
    0x3B,                                                                   /* trailer */
};

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    int32_t frames = -1, delay = -1, width = -1, height = -1;
    uint32_t frame[4] = {0, 0, 0, 0};
    int i;
    MorvanePelkinHandle handle =
        MorvanePelkinOpenByBuffer(kGif, (int32_t)sizeof kGif, &frames, &delay, &width, &height);
    check(handle != 0, "open by buffer");
    if (!handle) return 1;
    check(frames == 1 && delay == 50 && width == 2 && height == 2, "reported frames, delay and size");
    check(MorvanePelkinReadFrame(handle, frame) == 1, "read a frame");
    for (i = 0; i < 4; ++i) check(frame[i] == 0x00FFFFFFu, "every pixel white");
    check(MorvanePelkinGetPositon(handle) == 1, "counter after one read");
    MorvanePelkinSetPositon(handle, 0);
    check(MorvanePelkinGetPositon(handle) == 0, "counter after a seek");
    MorvanePelkinClose(handle);
    check(MorvanePelkinGetVersion() == PELKIN_VERSION_NUMBER, "the version call, bound at load");
    printf("%s\n", failures ? "link check failed" : "link check passed");
    return failures ? 1 : 0;
}
