// POSIX stand-ins for the four Win32 file calls the loader is written
// against, with the same contract: open existing for reading, size as two
// 32-bit parts, one read that delivers what the file holds, close.
#include "core/platform_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkin {

FileHandle platformOpenFile(const char *fileName) {
    int32_t why;
    return platformOpenRegularFile(fileName, &why);
}

// File names are bytes here: a UTF-8 name is opened as it is.
FileHandle platformOpenRegularFile(const char *utf8Name, int32_t *why) {
    // Non-blocking only for the open itself: a FIFO without a writer would
    // otherwise block here before it could be refused below.
    int fd;
    do fd = ::open(utf8Name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *why = (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? kFileMissing : kFileUnreadable;
        return kInvalidFileHandle;
    }
    // Only regular files: a directory or a FIFO would block or fail later.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *why = kFileNotRegular;
        return kInvalidFileHandle;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *why = kFileOpened;
    return fd;
}

bool platformFileSize(FileHandle file, uint32_t *low, uint32_t *high) {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0 || info.st_size < 0) return false;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    *low = static_cast<uint32_t>(size);
    *high = static_cast<uint32_t>(size >> 32);
    return true;
}

bool platformReadFile(FileHandle file, void *buffer, uint32_t count, uint32_t *delivered) {
    // A Win32 read of a file returns everything up to its end in one call;
    // read(2) may stop early, so keep going until the count or the end.
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t got = ::read(static_cast<int>(file), out + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    *delivered = total;
    return true;
}

void platformCloseFile(FileHandle file) { ::close(static_cast<int>(file)); }

bool platformSameFileName(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

}  // namespace pelkin
