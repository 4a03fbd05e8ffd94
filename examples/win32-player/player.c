/*
 * pelkin-player: the smallest player of animated GIFs on pelkin.dll.
 *
 *   pelkin-player [--paused] [--seek N] FILE.gif
 *
 * Shows each frame in a window as the library composes it, one frame per
 * reported delay. Right: next frame. Left: previous frame. Home, End: the
 * first and the last listed frame. Space: pause or play. The title shows
 * the library's frame counter and the number of listed frames.
 *
 * Frames are drawn through a top-down 32-bit DIB: the library's 0x00RRGGBB
 * words, rows from the top, are exactly that layout, so the frame buffer is
 * handed to GDI as it is, with no conversion.
 *
 * Build (MinGW):  gcc -O2 -mwindows player.c -lpelkin -o pelkin-player.exe
 * Build (MSVC):   cl /O2 player.c pelkin.lib user32.lib gdi32.lib
 *                    /link /subsystem:windows
 */
#include <windows.h>
#include <stdlib.h>

#include "pelkin.h"

/* Many GIFs ask for no delay and mean "as fast as is sensible". */
#define DEFAULT_DELAY_MS 100
/* Small GIFs get a window wide enough for its title, the frame centred. */
#define MIN_CLIENT_WIDTH 360
#define MIN_CLIENT_HEIGHT 120

static struct {
    const char *name;
    MorvanePelkinHandle gif;
    int32_t frames, delayMs, width, height;
    uint32_t *pixels;
    BITMAPINFO dib;
    int paused;
    HWND window;
} player;

/* The file's name without its folder, for the title. */
static const char *baseName(const char *path) {
    const char *base = path, *p;
    for (p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

static void showCounter(void) {
    char title[MAX_PATH + 64];
    wsprintfA(title, "%.260s - frame %d/%d - pelkin player", baseName(player.name),
              (int)MorvanePelkinGetPositon(player.gif), (int)player.frames);
    SetWindowTextA(player.window, title);
}

/* Every read delivers a whole frame, composed over the one read before. */
static void readFrame(void) {
    MorvanePelkinReadFrame(player.gif, player.pixels);
    showCounter();
    InvalidateRect(player.window, NULL, FALSE);
}

/* The next frame in order; after the last listed one, the first again. */
static void nextFrame(void) {
    if (MorvanePelkinGetPositon(player.gif) >= player.frames) MorvanePelkinSetPositon(player.gif, 0);
    readFrame();
}

/* Listed frame `index`, wrapping around at both ends. */
static void seekFrame(int32_t index) {
    if (index < 0) index = player.frames - 1;
    if (index >= player.frames) index = 0;
    MorvanePelkinSetPositon(player.gif, index);
    readFrame();
}

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    /* The counter after a read is the listed frame on screen, plus one. */
    int32_t shown = MorvanePelkinGetPositon(player.gif) - 1;
    switch (message) {
    case WM_TIMER:
        if (!player.paused) nextFrame();
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RIGHT: nextFrame(); break;
        case VK_LEFT: seekFrame(shown - 1); break;
        case VK_HOME: seekFrame(0); break;
        case VK_END: seekFrame(player.frames - 1); break;
        case VK_SPACE: player.paused = !player.paused; break;
        case VK_ESCAPE: DestroyWindow(window); break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        RECT client;
        HDC dc = BeginPaint(window, &paint);
        GetClientRect(window, &client);
        SetDIBitsToDevice(dc, (client.right - player.width) / 2, (client.bottom - player.height) / 2,
                          (DWORD)player.width, (DWORD)player.height, 0, 0, 0,
                          (UINT)player.height, player.pixels, &player.dib, DIB_RGB_COLORS);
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    const uint8_t *data;
    int32_t size, seek = 0;
    int i, seekGiven = 0;
    WNDCLASSA windowClass;
    RECT frame;
    MSG message;
    DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    (void)previous;
    (void)commandLine;

    for (i = 1; i < __argc; ++i) {
        if (lstrcmpA(__argv[i], "--paused") == 0) player.paused = 1;
        else if (lstrcmpA(__argv[i], "--seek") == 0 && i + 1 < __argc) {
            seek = atoi(__argv[++i]);
            seekGiven = 1;
        }
        else player.name = __argv[i];
    }
    if (!player.name) return fail("Usage: pelkin-player [--paused] [--seek N] FILE.gif");

    /* By name: the library loads the file and shares it between handles. */
    player.gif = MorvanePelkinOpenByFileName(&data, &size, player.name, &player.frames,
                                             &player.delayMs, &player.width, &player.height);
    if (!player.gif) return fail("The file is missing, unreadable or not a GIF this library opens.");
    if (player.frames < 1) player.frames = 1;
    player.pixels = (uint32_t *)malloc((size_t)player.width * (size_t)player.height * 4);
    if (!player.pixels) return fail("Not enough memory for a frame.");

    player.dib.bmiHeader.biSize = sizeof player.dib.bmiHeader;
    player.dib.bmiHeader.biWidth = player.width;
    player.dib.bmiHeader.biHeight = -player.height; /* negative: rows top down */
    player.dib.bmiHeader.biPlanes = 1;
    player.dib.bmiHeader.biBitCount = 32;
    player.dib.bmiHeader.biCompression = BI_RGB;

    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = "PelkinPlayer";
    RegisterClassA(&windowClass);

    frame.left = frame.top = 0;
    frame.right = player.width > MIN_CLIENT_WIDTH ? player.width : MIN_CLIENT_WIDTH;
    frame.bottom = player.height > MIN_CLIENT_HEIGHT ? player.height : MIN_CLIENT_HEIGHT;
    AdjustWindowRect(&frame, style, FALSE);
    player.window = CreateWindowA("PelkinPlayer", "pelkin player", style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  NULL, NULL, instance, NULL);
    if (!player.window) return fail("Cannot create the window.");

    if (seekGiven) MorvanePelkinSetPositon(player.gif, seek);
    readFrame();
    SetTimer(player.window, 1, (UINT)(player.delayMs > 0 ? player.delayMs : DEFAULT_DELAY_MS), NULL);
    ShowWindow(player.window, show);

    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    MorvanePelkinClose(player.gif);
    free(player.pixels);
    return (int)message.wParam;
}
