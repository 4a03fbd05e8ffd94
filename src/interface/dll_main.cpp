// The library keeps no per-process or per-thread state that needs setting
// up, so the entry point only reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
