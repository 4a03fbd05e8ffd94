// The Win32 file calls, with the access and sharing the loader relies on:
// another process may read or write the file while it is being loaded.
#include "core/platform_file.h"

#include <mbstring.h>
#include <windows.h>

namespace pelkin {

static HANDLE toHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle platformOpenFile(const char *fileName) {
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kInvalidFileHandle;
    return reinterpret_cast<FileHandle>(file);
}

bool platformFileSize(FileHandle file, uint32_t *low, uint32_t *high) {
    DWORD highPart = 0;
    DWORD lowPart = GetFileSize(toHandle(file), &highPart);
    if (lowPart == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *low = lowPart;
    *high = highPart;
    return true;
}

bool platformReadFile(FileHandle file, void *buffer, uint32_t count, uint32_t *delivered) {
    DWORD got = 0;
    BOOL ok = ReadFile(toHandle(file), buffer, count, &got, nullptr);
    *delivered = got;
    return ok != 0;
}

void platformCloseFile(FileHandle file) { CloseHandle(toHandle(file)); }

// Compared in the process's current multibyte code page, case-sensitively.
bool platformSameFileName(const char *a, const char *b) {
    return _mbscmp(reinterpret_cast<const unsigned char *>(a),
                   reinterpret_cast<const unsigned char *>(b)) == 0;
}

}  // namespace pelkin
