/*
 * A player's developer's first program: C only, against the installed
 * header and library. Plays a GIF through both opens of the six calls and
 * checks every frame against the FNV-1a 32 checksums given after the file
 * name (those `pelkin info --frames --json` prints: over the pixel words,
 * each word's bytes from the lowest up); then plays a GIF through the
 * standard playback calls, by buffer and by name, against the checksums
 * `pelkin info --standard --json` prints, with a seek to the last frame
 * and the keep-buffer option.
 *
 *   pelkin_consumer FILE CHECKSUM... --standard FILE CHECKSUM...
 */
#include <pelkin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static uint32_t fnv1a(const uint32_t *pixels, size_t count) {
    uint32_t h = 2166136261u;
    size_t i;
    int b;
    for (i = 0; i < count; ++i)
        for (b = 0; b < 32; b += 8) h = (h ^ ((pixels[i] >> b) & 0xFFu)) * 16777619u;
    return h;
}

/* Reads every listed frame from the counter's position on and compares. */
static void play(MorvanePelkinHandle h, uint32_t *pixels, size_t words, int first,
                 int32_t frames, const uint32_t *expected, const char *how) {
    char what[96];
    int i;
    for (i = first; i < frames; ++i) {
        sprintf(what, "%s: frame %d read", how, i);
        check(MorvanePelkinReadFrame(h, pixels) == 1, what);
        sprintf(what, "%s: frame %d checksum", how, i);
        check(fnv1a(pixels, words) == expected[i], what);
        sprintf(what, "%s: counter after frame %d", how, i);
        check(MorvanePelkinGetPositon(h) == i + 1, what);
    }
}

/* Reads frames from `first` on until the read reports none, comparing
 * each with its checksum; returns how many were read. */
static int32_t play_standard(MorvanePelkinAnimation a, uint32_t *pixels, size_t words, int32_t first,
                             int32_t frames, const uint32_t *expected, const char *how) {
    MorvanePelkinFrameInfo info;
    char what[96];
    int32_t i = first;
    info.size = sizeof info;
    while (MorvanePelkinReadAnimationFrame(a, pixels, &info) == 1) {
        sprintf(what, "%s: frame %d index", how, (int)i);
        check(info.index == i && i < frames, what);
        if (i >= frames) break;
        sprintf(what, "%s: frame %d checksum", how, (int)i);
        check(fnv1a(pixels, words) == expected[i], what);
        ++i;
    }
    return i - first;
}

static unsigned char *read_file(const char *name, long *size) {
    unsigned char *bytes = NULL;
    FILE *f = fopen(name, "rb");
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)*size);
        if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    return bytes;
}

/* The standard playback calls on FILE: by buffer, in order and after a
 * seek to the last frame, then by name with the keep-buffer option. */
static int standard(const char *name, int count, char **sums) {
    MorvanePelkinAnimationInfo info;
    MorvanePelkinAnimationOptions keep;
    MorvanePelkinAnimation a;
    uint32_t *expected = malloc(sizeof *expected * (size_t)count), *pixels;
    int32_t error = -1;
    long size = 0;
    size_t words;
    unsigned char *gif = read_file(name, &size);
    int i, before = failures;
    if (!expected || !gif) {
        fprintf(stderr, "cannot read %s\n", name);
        return 1;
    }
    for (i = 0; i < count; ++i) expected[i] = (uint32_t)strtoul(sums[i], NULL, 16);

    info.size = sizeof info;
    a = MorvanePelkinOpenAnimation(gif, (int32_t)size, NULL, &info, &error);
    check(a != 0 && error == PELKIN_ERROR_NONE, "standard: open by buffer");
    if (!a) return 1;
    check(info.frameCount == count, "standard: frame count is the number of checksums");
    words = (size_t)info.width * (size_t)info.height;
    pixels = malloc(words * 4 + 4);
    if (!pixels) return 1;
    check(play_standard(a, pixels, words, 0, count, expected, "standard") == count, "standard: every frame");
    check(MorvanePelkinSeekAnimation(a, count - 1) == 1, "standard: seek to the last frame");
    check(play_standard(a, pixels, words, count - 1, count, expected, "standard seek") == 1,
          "standard: the last frame after a seek, then none");
    check(MorvanePelkinSeekAnimation(a, count) == 0, "standard: no seek past the last frame");
    MorvanePelkinCloseAnimation(a);

    keep.size = sizeof keep;
    keep.flags = PELKIN_KEEP_FRAME_BUFFER;
    keep.maxScreenPixels = 0;
    a = MorvanePelkinOpenAnimationFile(name, &keep, &info, NULL);
    check(a != 0, "standard: open by name");
    if (a) {
        check(play_standard(a, pixels, words, 0, count, expected, "standard by name, kept buffer") == count,
              "standard by name: every frame");
        MorvanePelkinCloseAnimation(a);
    }
    check(MorvanePelkinOpenAnimationFile("", NULL, &info, &error) == 0 && error != PELKIN_ERROR_NONE &&
              MorvanePelkinErrorText(error)[0] != 0,
          "standard: an empty name is refused with a reason");

    printf("%s: %d frames of %dx%d, loop count %d, standard playback: %s\n", name, (int)info.frameCount,
           (int)info.width, (int)info.height, (int)info.loopCount,
           failures > before ? "FAILED" : "all checksums match");
    free(pixels);
    free(gif);
    free(expected);
    return failures > before;
}

int main(int argc, char **argv) {
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    int32_t frames2 = 0, delay2 = 0, width2 = 0, height2 = 0, size2 = 0;
    const uint8_t *data2 = NULL;
    uint32_t *expected, *pixels;
    unsigned char *gif;
    long size = 0;
    size_t words;
    int i, count = argc - 2;
    MorvanePelkinHandle h, h2;

    int standardAt = 0;
    for (i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--standard") == 0) standardAt = i;
    if (argc < 3 || standardAt < 3 || argc - standardAt < 3) {
        fprintf(stderr, "usage: %s FILE CHECKSUM... --standard FILE CHECKSUM...\n", argv[0]);
        return 2;
    }
    count = standardAt - 2;
    expected = malloc(sizeof *expected * (size_t)count);
    gif = read_file(argv[1], &size);
    if (!expected || !gif) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    for (i = 0; i < count; ++i) expected[i] = (uint32_t)strtoul(argv[i + 2], NULL, 16);
    /* The version call is exported too, and the library is the header's. */
    check(MorvanePelkinGetVersion() == PELKIN_VERSION_NUMBER, "the library's version is the header's");

    h = MorvanePelkinOpenByBuffer(gif, (int32_t)size, &frames, &delay, &width, &height);
    check(h != 0, "open by buffer");
    if (!h) return 1;
    check(frames == count, "frame count is the number of checksums");
    if (frames > count) frames = count;
    words = (size_t)width * (size_t)height;
    pixels = malloc(words * 4);
    if (!pixels) return 2;
    play(h, pixels, words, 0, frames, expected, "in order");

    /* A seek, then the rest from there; the frame after a seek is drawn
     * without its own transparency, so only the last listed frame (an image
     * that replaces the whole canvas in the sample) is compared. */
    MorvanePelkinSetPositon(h, frames - 1);
    check(MorvanePelkinGetPositon(h) == frames - 1, "counter after a seek");
    play(h, pixels, words, frames - 1, frames, expected, "after a seek");

    /* By name: the same frames, the loaded copy the same bytes. */
    h2 = MorvanePelkinOpenByFileName(&data2, &size2, argv[1], &frames2, &delay2, &width2, &height2);
    check(h2 != 0, "open by file name");
    if (h2) {
        check(frames2 == frames && delay2 == delay && width2 == width && height2 == height,
              "both opens report the same");
        check(size2 == (int32_t)size && memcmp(data2, gif, (size_t)size) == 0, "the loaded copy is the file");
        play(h2, pixels, words, 0, frames, expected, "by name");
        MorvanePelkinClose(h2);
    }
    MorvanePelkinClose(h);

    printf("%s: %d frames of %dx%d, delay %d ms: %s\n", argv[1], (int)frames, (int)width,
           (int)height, (int)delay, failures ? "FAILED" : "all checksums match");
    free(pixels);
    free(gif);
    free(expected);
    return standard(argv[standardAt + 1], argc - standardAt - 2, argv + standardAt + 2) || failures ? 1 : 0;
}
