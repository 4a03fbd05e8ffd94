// The Win32 file calls, with the access and sharing the loader relies on:
// another process may read or write the file while it is being loaded.
#include "core/platform_file.h"

#include "core/memory.h"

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

FileHandle platformOpenRegularFile(const char *utf8Name, int32_t *why) {
    *why = kFileMissing;  // a name that is not UTF-8 names no file
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, nullptr, 0);
    if (length <= 0) return kInvalidFileHandle;
    wchar_t *wide = static_cast<wchar_t *>(allocateUninitialised(static_cast<size_t>(length) * sizeof(wchar_t)));
    if (!wide) {
        *why = kFileNoMemory;
        return kInvalidFileHandle;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, wide, length);
    HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            *why = kFileNotRegular;
        else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            *why = kFileMissing;
        else
            *why = kFileUnreadable;
        releaseMemory(wide);
        return kInvalidFileHandle;
    }
    releaseMemory(wide);
    // A pipe, a console or a device opens too; only a file on disk is read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *why = kFileNotRegular;
        return kInvalidFileHandle;
    }
    *why = kFileOpened;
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
