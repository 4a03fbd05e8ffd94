// open_diagnosis.h - why the library refused to open a file.
//
// The opens return 0 for every cause. After a refusal the tool reads the
// first bytes itself and names the first of the library's checks that they
// fail, in the order that makes the message most useful to a person: an
// empty or short file is reported as such even where the library trips
// over a later check first (a 6-byte "GIF89a" reads its missing screen size
// as 0xFFFF and is refused as too large).
#ifndef PELKIN_TOOLS_OPEN_DIAGNOSIS_H
#define PELKIN_TOOLS_OPEN_DIAGNOSIS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "exit_codes.h"

namespace pelkin_cli {

// Bytes of header and logical screen descriptor.
constexpr size_t kHeaderBytes = 13;

struct Diagnosis {
    ExitCode code;
    std::string key;      // short machine name: "empty", "not-a-gif", ...
    std::string message;  // for a person; says what the bytes are
};

// head: the first bytes of the file (at least kHeaderBytes of them when the
// file has that many); fileSize: its full size.
Diagnosis diagnoseRefusal(const uint8_t *head, size_t headSize, int64_t fileSize);

// "89 50 4E 47" and ".PNG": up to `limit` bytes in hex and as printable
// ASCII, other bytes shown as '.'.
std::string hexBytes(const uint8_t *bytes, size_t count, size_t limit);
std::string printableBytes(const uint8_t *bytes, size_t count, size_t limit);

}  // namespace pelkin_cli

#endif
