// file_bytes.h - reading a GIF file, or just its first bytes, with the
// reason spelt out when that fails.
#ifndef PELKIN_TOOLS_FILE_BYTES_H
#define PELKIN_TOOLS_FILE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelkin_cli {

// The library takes sizes as int32_t: a file must stay below 2 GiB.
constexpr int64_t kMaxGifBytes = 2147483647;

struct FileRead {
    bool ok = false;
    std::string error;  // e.g. "No such file or directory", "is a directory"
    bool notRegularFile = false;  // refused as such under FileKinds::kRegularOnly
    int64_t fileSize = -1;  // known whenever the file could be looked at
    std::vector<uint8_t> bytes;
};

enum class FileKinds { kAny, kRegularOnly };

// Reads at most maxBytes from the start of the file (all of it for -1).
// A file of kMaxGifBytes + 1 bytes or more is refused when read whole.
// kAny reads FIFOs and devices as streams, as `cat` does (and waits, as it
// does, for a FIFO's writer); kRegularOnly refuses them from what stat
// says, without opening them, so that nothing can block.
FileRead readFileBytes(const std::string &path, int64_t maxBytes, FileKinds kinds = FileKinds::kAny);

}  // namespace pelkin_cli

#endif
