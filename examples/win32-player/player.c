/*
 * pelkin-player: the smallest player of animated GIFs on pelkin.dll, as web
 * browsers play them, through the standard playback calls.
 *
 *   pelkin-player [--paused] [--seek N] FILE.gif
 *
 * Shows each frame in a window, each for its own delay, and plays the
 * animation as many times as its loop count asks (then stops on its last
 * frame). Right: next frame. Left: previous frame. Home, End: the first and
 * the last frame. Space: pause or play. Esc: quit. The title shows the
 * frame on screen (from 1) and the number of frames.
 *
 * Delays: a frame asks for its delay in hundredths of a second; one of 0
 * or 1 hundredth (0 or 10 ms) is shown for 100 ms, as web browsers do, since
 * such files were made for players that could not go faster and look
 * wrong at full speed.
 *
 * Alpha: the library writes 0xAARRGGBB words, alpha 255 where the
 * animation drew and the whole word 0 where it did not. The player lays
 * them over its window background into a second buffer of 0x00RRGGBB
 * words, which a top-down 32-bit DIB shows as it is. Only the rectangle a
 * read reports as changed is laid again and repainted: the frame buffer is
 * kept between reads (PELKIN_KEEP_FRAME_BUFFER), so the library too writes
 * only what changes.
 *
 * Seeks are exact: the frame a seek lands on is what playing from the start
 * shows there, so End shows the real last frame.
 *
 * Build (MinGW):  gcc -O2 -mwindows player.c -lpelkin -lshell32 -o pelkin-player.exe
 * Build (MSVC):   cl /O2 player.c pelkin.lib user32.lib gdi32.lib shell32.lib
 *                    /link /subsystem:windows
 */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "pelkin.h"

/* Browsers show a delay of 0 or 10 ms for this long. */
#define SHORT_DELAY_SHOWN_MS 100
/* Small GIFs get a window wide enough for its title, the frame centred. */
#define MIN_CLIENT_WIDTH 360
#define MIN_CLIENT_HEIGHT 120
/* The window background, under the frame's transparent pixels too. */
#define BACKGROUND_RGB 0x303030u

static struct {
    const char *name;
    MorvanePelkinAnimation gif;
    MorvanePelkinAnimationInfo info;
    MorvanePelkinFrameInfo frame; /* the frame on screen */
    uint32_t *pixels;             /* the library's frame, 0xAARRGGBB */
    uint32_t *shown;              /* over the background, 0x00RRGGBB */
    BITMAPINFO dib;
    int paused;
    int32_t playsDone; /* complete plays since the start, for the loop count */
    int ended;         /* the loop count is used up: stopped on the last frame */
    HWND window;
} player;

/* The file's name without its folder, for the title. */
static const char *baseName(const char *path) {
    const char *base = path, *p;
    for (p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

/* The title in UTF-8, shown through the wide-character call so that any
 * file name reads right (wsprintfA writes at most 1024 bytes: the name is
 * cut well before). */
static void showTitle(void) {
    char title[4 * MAX_PATH + 96];
    WCHAR wide[4 * MAX_PATH + 96];
    wsprintfA(title, "%.900s - frame %d/%d - %spelkin player", baseName(player.name),
              (int)player.frame.index + 1, (int)player.info.frameCount,
              player.ended ? "ended - " : "");
    if (MultiByteToWideChar(CP_UTF8, 0, title, -1, wide, (int)(sizeof wide / sizeof wide[0])) > 0)
        SetWindowTextW(player.window, wide);
}

static UINT delayShown(int32_t delayMs) {
    return (UINT)(delayMs <= 10 ? SHORT_DELAY_SHOWN_MS : delayMs);
}

/* The timer runs only while playing, one frame's delay at a time. */
static void scheduleNext(void) {
    KillTimer(player.window, 1);
    if (!player.paused && !player.ended) SetTimer(player.window, 1, delayShown(player.frame.delayMs), NULL);
}

/* Lays the changed rectangle over the background and repaints it. */
static void showChanged(void) {
    const MorvanePelkinFrameInfo *f = &player.frame;
    RECT client, dirty;
    int32_t x, y;
    for (y = f->dirtyTop; y < f->dirtyTop + f->dirtyHeight; ++y) {
        const uint32_t *from = player.pixels + (size_t)y * (size_t)player.info.width;
        uint32_t *to = player.shown + (size_t)y * (size_t)player.info.width;
        for (x = f->dirtyLeft; x < f->dirtyLeft + f->dirtyWidth; ++x)
            to[x] = from[x] >> 24 ? from[x] & 0xFFFFFFu : BACKGROUND_RGB;
    }
    GetClientRect(player.window, &client);
    dirty.left = (client.right - player.info.width) / 2 + f->dirtyLeft;
    dirty.top = (client.bottom - player.info.height) / 2 + f->dirtyTop;
    dirty.right = dirty.left + f->dirtyWidth;
    dirty.bottom = dirty.top + f->dirtyHeight;
    InvalidateRect(player.window, &dirty, FALSE);
    showTitle();
}

/* Reads the frame the library stands at; after the last one, the first. */
static void readFrame(void) {
    MorvanePelkinFrameInfo next;
    next.size = sizeof next;
    if (!MorvanePelkinReadAnimationFrame(player.gif, player.pixels, &next)) {
        MorvanePelkinSeekAnimation(player.gif, 0);
        if (!MorvanePelkinReadAnimationFrame(player.gif, player.pixels, &next)) return;
    }
    player.frame = next;
    showChanged();
    scheduleNext();
}

/* Frame `index`, wrapping around at both ends; what playing from the start
 * shows there. */
static void seekFrame(int32_t index) {
    if (index < 0) index = player.info.frameCount - 1;
    if (index >= player.info.frameCount) index = 0;
    MorvanePelkinSeekAnimation(player.gif, index);
    readFrame();
}

/* The timer: the next frame, unless the last play of the loop count ends
 * here. loopCount is the number of repeats after the first play; -1 is
 * forever, and a file without a looping extension plays once. */
static void playOn(void) {
    if (player.frame.index + 1 >= player.info.frameCount) {
        ++player.playsDone;
        if (player.info.loopCount >= 0 && player.playsDone > player.info.loopCount) {
            player.ended = 1;
            KillTimer(player.window, 1);
            showTitle();
            return;
        }
    }
    readFrame();
}

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (!player.paused && !player.ended) playOn();
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RIGHT: readFrame(); break;
        case VK_LEFT: seekFrame(player.frame.index - 1); break;
        case VK_HOME: seekFrame(0); break;
        case VK_END: seekFrame(player.info.frameCount - 1); break;
        case VK_SPACE:
            player.paused = !player.paused;
            if (player.ended) { /* play the whole loop count again */
                player.ended = 0;
                player.playsDone = 0;
                showTitle();
            }
            scheduleNext();
            break;
        case VK_ESCAPE: DestroyWindow(window); break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        RECT client;
        HDC dc = BeginPaint(window, &paint);
        GetClientRect(window, &client);
        SetDIBitsToDevice(dc, (client.right - player.info.width) / 2, (client.bottom - player.info.height) / 2,
                          (DWORD)player.info.width, (DWORD)player.info.height, 0, 0, 0,
                          (UINT)player.info.height, player.shown, &player.dib, DIB_RGB_COLORS);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static int fail(const char *what) {
    MessageBoxA(NULL, what, "pelkin player", MB_OK | MB_ICONERROR);
    return 1;
}

/* The command line as UTF-8 words: the library takes UTF-8 file names,
 * so names outside the process's code page open too. */
static char **utf8Arguments(int *count) {
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), count);
    char **words;
    int i;
    if (!wide) return NULL;
    words = (char **)calloc((size_t)*count + 1, sizeof *words);
    for (i = 0; words && i < *count; ++i) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        words[i] = (char *)malloc(bytes > 0 ? (size_t)bytes : 1);
        if (!words[i]) return NULL;
        words[i][0] = 0;
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, words[i], bytes, NULL, NULL);
    }
    LocalFree(wide);
    return words;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    MorvanePelkinAnimationOptions options;
    int32_t seek = 0, error = PELKIN_ERROR_NONE;
    size_t words;
    int i, argc = 0, seekGiven = 0;
    char **argv = utf8Arguments(&argc);
    WNDCLASSA windowClass;
    RECT frame;
    MSG message;
    DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    (void)previous;
    (void)commandLine;

    if (!argv) return fail("Cannot read the command line.");
    for (i = 1; i < argc; ++i) {
        if (lstrcmpA(argv[i], "--paused") == 0) player.paused = 1;
        else if (lstrcmpA(argv[i], "--seek") == 0 && i + 1 < argc) {
            seek = atoi(argv[++i]);
            seekGiven = 1;
        }
        else player.name = argv[i];
    }
    if (!player.name) return fail("Usage: pelkin-player [--paused] [--seek N] FILE.gif");

    options.size = sizeof options;
    options.flags = PELKIN_KEEP_FRAME_BUFFER;
    options.maxScreenPixels = 0;
    player.info.size = sizeof player.info;
    player.gif = MorvanePelkinOpenAnimationFile(player.name, &options, &player.info, &error);
    if (!player.gif) return fail(MorvanePelkinErrorText(error));
    words = (size_t)player.info.width * (size_t)player.info.height;
    player.pixels = (uint32_t *)malloc(words * 4 + 4);
    player.shown = (uint32_t *)malloc(words * 4 + 4);
    if (!player.pixels || !player.shown) return fail("Not enough memory for a frame.");

    player.dib.bmiHeader.biSize = sizeof player.dib.bmiHeader;
    player.dib.bmiHeader.biWidth = player.info.width;
    player.dib.bmiHeader.biHeight = -player.info.height; /* negative: rows top down */
    player.dib.bmiHeader.biPlanes = 1;
    player.dib.bmiHeader.biBitCount = 32;
    player.dib.bmiHeader.biCompression = BI_RGB;

    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB((BACKGROUND_RGB >> 16) & 0xFF, (BACKGROUND_RGB >> 8) & 0xFF,
                                                     BACKGROUND_RGB & 0xFF));
    windowClass.lpszClassName = "PelkinPlayer";
    RegisterClassA(&windowClass);

    frame.left = frame.top = 0;
    frame.right = player.info.width > MIN_CLIENT_WIDTH ? player.info.width : MIN_CLIENT_WIDTH;
    frame.bottom = player.info.height > MIN_CLIENT_HEIGHT ? player.info.height : MIN_CLIENT_HEIGHT;
    AdjustWindowRect(&frame, style, FALSE);
    player.window = CreateWindowA("PelkinPlayer", "pelkin player", style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  NULL, NULL, instance, NULL);
    if (!player.window) return fail("Cannot create the window.");

    if (seekGiven) seekFrame(seek);
    else readFrame();
    ShowWindow(player.window, show);

    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    MorvanePelkinCloseAnimation(player.gif);
    free(player.pixels);
    free(player.shown);
    return (int)message.wParam;
}
