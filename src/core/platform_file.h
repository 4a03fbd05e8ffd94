// The few file operations the library needs, so that nothing else knows
// which platform it runs on. Windows uses the Win32 file API; elsewhere the
// same four operations are built on POSIX calls.
#ifndef PELKIN_PLATFORM_FILE_H
#define PELKIN_PLATFORM_FILE_H

#include <cstdint>

namespace pelkin {

// A Win32 HANDLE or a POSIX descriptor, widened to pointer size. The invalid
// value is -1 on both (INVALID_HANDLE_VALUE is (HANDLE)-1).
typedef intptr_t FileHandle;
const FileHandle kInvalidFileHandle = -1;

// Opens an existing file for reading, sharing read and write with others.
FileHandle platformOpenFile(const char *fileName);

// Why platformOpenRegularFile failed.
enum : int32_t { kFileOpened = 0, kFileMissing = 1, kFileUnreadable = 2, kFileNotRegular = 3, kFileNoMemory = 4 };

// Opens an existing regular file for reading by its name in UTF-8 (on
// Windows through the wide-character calls, so any name opens whatever the
// process's code page). Anything but a regular file is refused without
// blocking (a FIFO without a writer, a device). *why says what failed.
FileHandle platformOpenRegularFile(const char *utf8Name, int32_t *why);

// The file's size as low and high 32-bit parts; false if it cannot be had.
bool platformFileSize(FileHandle file, uint32_t *low, uint32_t *high);

// One read of up to `count` bytes; *delivered receives what arrived, which
// may be fewer at the end of the file. False when the read fails.
bool platformReadFile(FileHandle file, void *buffer, uint32_t count, uint32_t *delivered);

void platformCloseFile(FileHandle file);

// True when two file names are the same string: the same characters in the
// same order, case-sensitive, no path normalisation.
bool platformSameFileName(const char *a, const char *b);

}  // namespace pelkin

#endif
