/*
 * Works out from a file's first bytes why the library would not open it, and words the answer for
 * a person. diagnoseRefusal runs its checks from the most basic to the most specific and returns
 * at the first that fails, so each later check may rely on the earlier ones having passed. The two
 * text helpers turn raw bytes into hex and ASCII for the messages.
 */
#include "open_diagnosis.h"

#include <algorithm>
#include <cstdio>

namespace pelkin_cli {

namespace {

// The library keeps a canvas of 32-bit words and refuses one whose size in
// bytes would pass a signed 32-bit count.
constexpr int64_t kMaxCanvasBytes = 2147483647;

// Low byte first, as GIF stores its numbers: the bytes 40 01 give 0x0140, or 320.
int32_t readU16(const uint8_t *bytes) { return bytes[0] | (bytes[1] << 8); }

// 5 becomes 6 and 6 stays 6; the largest screen side, 65535, becomes 65536.
int32_t roundUpToEven(int32_t value) { return (value + 1) / 2 * 2; }

}  // namespace

std::string hexBytes(const uint8_t *bytes, size_t count, size_t limit) {
    std::string text;
    const size_t shown = std::min(count, limit);
    for (size_t i = 0; i < shown; ++i) {
        // Two hex digits and the terminating null need three bytes.
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        if (i) text += ' ';
        text += cell;
    }
    // The dots tell the reader that bytes were left out; they appear only when the limit cut the
    // list.
    if (count > shown) text += " ...";
    return text;
}

std::string printableBytes(const uint8_t *bytes, size_t count, size_t limit) {
    std::string text;
    const size_t shown = std::min(count, limit);
    for (size_t i = 0; i < shown; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
    return text;
}

Diagnosis diagnoseRefusal(const uint8_t *head, size_t headSize, int64_t fileSize) {
    if (fileSize == 0 || headSize == 0) return {kExitEmpty, "empty", "is empty (0 bytes)"};

    static const uint8_t kSignature[3] = {'G', 'I', 'F'};
    // Comparing only the bytes present lets a file holding just "GI" pass here and be reported as
    // too short, not as something other than a GIF.
    const size_t compared = std::min<size_t>(headSize, 3);
    if (!std::equal(head, head + compared, kSignature)) {
        return {kExitNotGif, "not-a-gif",
                "is not a GIF: it begins with " + hexBytes(head, headSize, 8) + " (\"" +
                    printableBytes(head, headSize, 8) + "\"); a GIF begins with 47 49 46 (\"GIF\")"};
    }
    // Past this check the reads at offsets 6 to 9 and 12 stay inside `head`.
    if (headSize < kHeaderBytes) {
        return {kExitTooShort, "too-short",
                "is too short: " + std::to_string(headSize) + " byte" + (headSize == 1 ? "" : "s") +
                    " (" + hexBytes(head, headSize, kHeaderBytes) +
                    "); the header and screen descriptor take 13"};
    }

    // 64-bit arithmetic is needed because 65536 x 65536 x 4 is 17179869184. A 23170 x 23170 screen
    // takes 2147395600 bytes and passes; 23171 x 23171 is rounded up to 23172 x 23172, takes
    // 2147766336 and is refused.
    const int64_t width = roundUpToEven(readU16(head + 6));
    const int64_t height = roundUpToEven(readU16(head + 8));
    if (width * height * 4 > kMaxCanvasBytes) {
        return {kExitCanvasTooLarge, "canvas-too-large",
                "has a canvas too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " (screen " + std::to_string(readU16(head + 6)) + " x " +
                    std::to_string(readU16(head + 8)) + " rounded up to even) takes " +
                    std::to_string(width * height * 4) +
                    " bytes a frame; the library refuses more than 2147483647"};
    }
    const int aspect = head[12];
    if (aspect != 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", aspect);
        return {kExitAspect, "pixel-aspect",
                std::string("has pixel aspect byte ") + hex +
                    " at offset 12; the library opens only files where it is 0"};
    }
    // Nothing in the header explains the refusal, so the message can only suggest causes.
    return {kExitRefused, "refused",
            "was refused by the library although its header looks right "
            "(out of memory, or too many files open by name?)"};
}

}  // namespace pelkin_cli
