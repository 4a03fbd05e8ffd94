// Nothing needs setting up at load. At unload by FreeLibrary the canvas
// buffers kept from closed handles go back to the system; at process exit
// (a non-null reserved argument) the system takes everything anyway, and
// other threads may already be gone, so nothing is done then.
#include <windows.h>

#include "core/canvas_buffers.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) pelkin::releaseKeptCanvasBuffers();
    return TRUE;
}
