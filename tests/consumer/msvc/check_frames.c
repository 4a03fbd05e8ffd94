/*
 * A player built with Microsoft's toolchain, as far as the library can
 * tell: compiled for the MSVC ABI, linked by a Microsoft-style linker
 * against pelkin.lib, with no C runtime at all (its own entry point,
 * kernel32 only). Opens the GIF named by PELKIN_SAMPLE through the DLL,
 * reads every listed frame and compares its FNV-1a 32 checksum with the
 * list given in PELKIN_EXPECTED (those `pelkin info --frames --json`
 * prints); then opens PELKIN_STANDARD_SAMPLE through the standard playback
 * calls and compares its frames, in order and after a seek to the last,
 * with PELKIN_STANDARD_EXPECTED (`pelkin info --standard --json`). Exit
 * status 0 when all match.
 */
#include <pelkin.h>

#ifndef PELKIN_SAMPLE
#define PELKIN_SAMPLE "pelkin-sample.gif"
#endif
#ifndef PELKIN_STANDARD_SAMPLE
#define PELKIN_STANDARD_SAMPLE "pelkin-optimised.gif"
#endif

typedef void *HANDLE;
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) HANDLE __stdcall GetProcessHeap(void);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) void *__stdcall HeapAlloc(HANDLE heap, unsigned long flags, unsigned long bytes);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void *bytes, unsigned long count,
                                              unsigned long *written, void *overlapped);

static const uint32_t kExpected[] = {PELKIN_EXPECTED};
#define EXPECTED_COUNT ((int32_t)(sizeof kExpected / sizeof kExpected[0]))
static const uint32_t kStandardExpected[] = {PELKIN_STANDARD_EXPECTED};
#define STANDARD_COUNT ((int32_t)(sizeof kStandardExpected / sizeof kStandardExpected[0]))

static void say(const char *text) {
    unsigned long n = 0, written;
    while (text[n]) ++n;
    WriteFile(GetStdHandle((unsigned long)-11), text, n, &written, 0);
}

static void sayNumber(int32_t value) {
    char digits[12];
    int i = 11;
    digits[i] = 0;
    do {
        digits[--i] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0 && i > 0);
    say(digits + i);
}

static int failures = 0;

static void check(int ok, const char *what, int32_t frame) {
    if (ok) return;
    say("FAILED: ");
    say(what);
    if (frame >= 0) {
        say(", frame ");
        sayNumber(frame);
    }
    say("\r\n");
    ++failures;
}

static uint32_t fnv1a(const uint32_t *pixels, int32_t count) {
    uint32_t h = 2166136261u;
    int32_t i;
    int b;
    for (i = 0; i < count; ++i)
        for (b = 0; b < 32; b += 8) h = (h ^ ((pixels[i] >> b) & 0xFFu)) * 16777619u;
    return h;
}

/* Reads until the library reports no frame; each read frame must be the
 * next index from `first` with its checksum. Returns the frames read. */
static int32_t playStandard(MorvanePelkinAnimation a, uint32_t *pixels, int32_t words, int32_t first) {
    MorvanePelkinFrameInfo frame;
    int32_t i = first;
    frame.size = sizeof frame;
    while (i < STANDARD_COUNT && MorvanePelkinReadAnimationFrame(a, pixels, &frame) == 1) {
        check(frame.index == i, "standard: frame index", i);
        check(fnv1a(pixels, words) == kStandardExpected[i], "standard: checksum", i);
        ++i;
    }
    check(MorvanePelkinReadAnimationFrame(a, pixels, &frame) == 0, "standard: no frame past the last", i);
    return i - first;
}

static void checkStandard(void) {
    MorvanePelkinAnimationInfo info;
    MorvanePelkinAnimation a;
    int32_t error = -1;
    uint32_t *pixels;
    info.size = sizeof info;
    a = MorvanePelkinOpenAnimationFile(PELKIN_STANDARD_SAMPLE, 0, &info, &error);
    check(a != 0 && error == PELKIN_ERROR_NONE, "standard: open " PELKIN_STANDARD_SAMPLE, -1);
    if (!a) return;
    check(info.frameCount == STANDARD_COUNT, "standard: frame count", -1);
    pixels = (uint32_t *)HeapAlloc(GetProcessHeap(), 0, (unsigned long)info.width * (unsigned long)info.height * 4 + 4);
    check(pixels != 0, "standard: frame buffer", -1);
    if (!pixels) ExitProcess(1);
    check(playStandard(a, pixels, info.width * info.height, 0) == STANDARD_COUNT, "standard: every frame", -1);
    check(MorvanePelkinSeekAnimation(a, STANDARD_COUNT - 1) == 1, "standard: seek to the last frame", -1);
    check(playStandard(a, pixels, info.width * info.height, STANDARD_COUNT - 1) == 1, "standard: after a seek", -1);
    MorvanePelkinCloseAnimation(a);
    check(MorvanePelkinErrorText(PELKIN_ERROR_NOT_A_GIF)[0] != 0, "standard: an error text", -1);
    sayNumber(STANDARD_COUNT);
    say(" standard frames, ");
}

void __cdecl start(void) {
    const uint8_t *data = 0;
    int32_t size = 0, frames = 0, delay = 0, width = 0, height = 0, i;
    uint32_t *pixels;
    MorvanePelkinHandle h = MorvanePelkinOpenByFileName(&data, &size, PELKIN_SAMPLE, &frames,
                                                        &delay, &width, &height);
    check(MorvanePelkinGetVersion() == PELKIN_VERSION_NUMBER, "the version is the header's", -1);
    check(h != 0, "open by file name " PELKIN_SAMPLE, -1);
    if (!h) ExitProcess(1);
    check(frames == EXPECTED_COUNT, "frame count", -1);
    pixels = (uint32_t *)HeapAlloc(GetProcessHeap(), 0, (unsigned long)width * (unsigned long)height * 4);
    check(pixels != 0, "frame buffer", -1);
    if (!pixels) ExitProcess(1);
    for (i = 0; i < frames && i < EXPECTED_COUNT; ++i) {
        check(MorvanePelkinReadFrame(h, pixels) == 1, "read", i);
        check(fnv1a(pixels, width * height) == kExpected[i], "checksum", i);
        check(MorvanePelkinGetPositon(h) == i + 1, "counter", i);
    }
    MorvanePelkinSetPositon(h, 0);
    check(MorvanePelkinGetPositon(h) == 0, "counter after a seek", -1);
    MorvanePelkinClose(h);
    checkStandard();
    sayNumber(frames);
    say(failures ? " frames: FAILED\r\n" : " frames: all checksums match\r\n");
    ExitProcess(failures ? 1 : 0);
}
