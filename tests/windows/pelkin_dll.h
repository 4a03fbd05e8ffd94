// pelkin_dll.h - the library as a player sees it: pelkin.dll loaded at run
// time with LoadLibraryA and its exports (the six calls and the standard
// playback calls) looked up by name, each called through a pointer type
// that spells out the caller-cleans convention.
//
// Nothing here links against the library; the header is included only for
// the handle type, and to check that the pointer types agree with the
// declarations a program linking the import library would call.
#ifndef PELKIN_TESTS_WINDOWS_PELKIN_DLL_H
#define PELKIN_TESTS_WINDOWS_PELKIN_DLL_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "pelkin.h"

namespace pelkin_dll {

typedef MorvanePelkinHandle(__cdecl *OpenByBufferFn)(const uint8_t *buffer, int32_t bufferSize,
                                                     int32_t *outFrameCount, int32_t *outDelay,
                                                     int32_t *outWidth, int32_t *outHeight);
typedef MorvanePelkinHandle(__cdecl *OpenByFileNameFn)(const uint8_t **outData, int32_t *outSize,
                                                       const char *fileName, int32_t *outFrameCount,
                                                       int32_t *outDelay, int32_t *outWidth,
                                                       int32_t *outHeight);
typedef int32_t(__cdecl *ReadFrameFn)(MorvanePelkinHandle handle, uint32_t *frameBuffer);
typedef void(__cdecl *SetPositonFn)(MorvanePelkinHandle handle, int32_t frameIndex);
typedef int32_t(__cdecl *GetPositonFn)(MorvanePelkinHandle handle);
typedef void(__cdecl *CloseFn)(MorvanePelkinHandle handle);
typedef MorvanePelkinAnimation(__cdecl *OpenAnimationFn)(const uint8_t *buffer, int32_t bufferSize,
                                                         const MorvanePelkinAnimationOptions *options,
                                                         MorvanePelkinAnimationInfo *outInfo, int32_t *outError);
typedef MorvanePelkinAnimation(__cdecl *OpenAnimationFileFn)(const char *utf8FileName,
                                                             const MorvanePelkinAnimationOptions *options,
                                                             MorvanePelkinAnimationInfo *outInfo, int32_t *outError);
typedef int32_t(__cdecl *ReadAnimationFrameFn)(MorvanePelkinAnimation animation, uint32_t *pixels,
                                               MorvanePelkinFrameInfo *outFrame);
typedef int32_t(__cdecl *SeekAnimationFn)(MorvanePelkinAnimation animation, int32_t frameIndex);
typedef void(__cdecl *CloseAnimationFn)(MorvanePelkinAnimation animation);
typedef const char *(__cdecl *ErrorTextFn)(int32_t error);

// The entry points of one loaded copy of the DLL.
struct Library {
    HMODULE module = nullptr;
    OpenByBufferFn openByBuffer = nullptr;
    OpenByFileNameFn openByFileName = nullptr;
    ReadFrameFn readFrame = nullptr;
    SetPositonFn setPositon = nullptr;
    GetPositonFn getPositon = nullptr;
    CloseFn close = nullptr;
    OpenAnimationFn openAnimation = nullptr;
    OpenAnimationFileFn openAnimationFile = nullptr;
    ReadAnimationFrameFn readAnimationFrame = nullptr;
    SeekAnimationFn seekAnimation = nullptr;
    CloseAnimationFn closeAnimation = nullptr;
    ErrorTextFn errorText = nullptr;
};

// The export names, in the order of the members above.
extern const char *const kExportNames[12];

// Loads `dllName` (searched for the way LoadLibraryA searches, so a bare
// name finds the copy beside the program first) and resolves every export.
// On failure nothing stays loaded and `why` says what was missing.
bool load(const char *dllName, Library *library, std::string *why);

// FreeLibrary's result; the members are cleared either way.
bool unload(Library *library);

// The full path of a loaded module, or "" if it cannot be had.
std::string modulePath(HMODULE module);

// The folder part of a path, up to and without the last backslash or slash.
std::string folderOf(const std::string &path);

// True when calling `getPositon` through a caller-cleans pointer leaves the
// stack pointer where it was: a callee that removed its own argument
// (stdcall) would move it by 4 bytes.
bool callerCleansStack(GetPositonFn getPositon, MorvanePelkinHandle handle, int32_t *result);

}  // namespace pelkin_dll

#endif
