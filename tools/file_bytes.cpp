/*
 * Reads a whole file or its first bytes into memory and turns each failure into a phrase for the
 * user. What stat reports is checked first, so directories and, on request, other special files
 * are refused before anything is opened. The bytes are then read in chunks up to a limit, and ok
 * is set only at the very end. A negative maxBytes means the whole file and brings in the size
 * limit.
 */
#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace pelkin_cli {

namespace {

std::string notRegularReason(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::fifo: return "is not a regular file (a FIFO)";
        case std::filesystem::file_type::character: return "is not a regular file (a character device)";
        case std::filesystem::file_type::block: return "is not a regular file (a block device)";
        case std::filesystem::file_type::socket: return "is not a regular file (a socket)";
        default: return "is not a regular file";
    }
}

}  // namespace

FileRead readFileBytes(const std::string &path, int64_t maxBytes, FileKinds kinds) {
    FileRead result;
    std::error_code ec;
    const std::filesystem::path fsPath(path);
    const std::filesystem::file_status status = std::filesystem::status(fsPath, ec);
    if (ec) {
        result.error = ec.message();
        return result;
    }
    // Caught before the open, because on POSIX systems fopen can succeed on a directory and only
    // the read then fails.
    if (std::filesystem::is_directory(status)) {
        result.error = "is a directory";
        return result;
    }
    if (kinds == FileKinds::kRegularOnly && !std::filesystem::is_regular_file(status)) {
        result.error = notRegularReason(status.type());
        result.notRegularFile = true;
        return result;
    }
    // Other kinds have no meaningful size, so fileSize stays -1 for them.
    if (std::filesystem::is_regular_file(status)) {
        const uintmax_t size = std::filesystem::file_size(fsPath, ec);
        if (!ec) result.fileSize = static_cast<int64_t>(size);
    }
    // Only whole reads are refused by size; the first bytes of a huge file can still be fetched.
    if (maxBytes < 0 && result.fileSize > kMaxGifBytes) {
        result.error = "is 2 GiB or larger (" + std::to_string(result.fileSize) +
                       " bytes); the library takes at most 2147483647";
        return result;
    }

    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        result.error = errno ? std::strerror(errno) : "cannot be opened";
        return result;
    }
    // Read in chunks, not by the size seen above: pipes and special files
    // have none, and a file may change between the look and the read.
    const size_t limit = maxBytes < 0 ? static_cast<size_t>(kMaxGifBytes) + 1
                                      : static_cast<size_t>(maxBytes);
    uint8_t chunk[65536];
    bool readFailed = false;
    while (result.bytes.size() < limit) {
        const size_t want = std::min(sizeof chunk, limit - result.bytes.size());
        const size_t got = std::fread(chunk, 1, want, file);
        if (got > 0) result.bytes.insert(result.bytes.end(), chunk, chunk + got);
        // A short read means the end or an error, and ferror tells them apart.
        if (got < want) {
            readFailed = std::ferror(file) != 0;
            break;
        }
    }
    // Saved first, because fclose may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (readFailed) {
        result.error = readErrno ? std::strerror(readErrno) : "read error";
        return result;
    }
    // The limit lies one byte past kMaxGifBytes, so a stream of unknown size, or a file that grew,
    // is found too large without reading the rest.
    if (maxBytes < 0 && static_cast<int64_t>(result.bytes.size()) > kMaxGifBytes) {
        result.error = "is 2 GiB or larger; the library takes at most 2147483647 bytes";
        return result;
    }
    // A stream's size is known only after a whole read; a partial one leaves -1.
    if (result.fileSize < 0 && maxBytes < 0) result.fileSize = static_cast<int64_t>(result.bytes.size());
    result.ok = true;
    return result;
}

}  // namespace pelkin_cli
