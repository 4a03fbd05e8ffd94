// gif_writer.h - a small GIF writer for tests, fuzz seeds and samples.
//
// It writes well-formed streams by default, and every layer is exposed on
// its own (code packing, sub-blocks, LZW, blocks) so a test can swap one
// layer for hand-made bytes and build a precisely malformed file.
//
// Multi-byte fields are little-endian, as everywhere in GIF. Values that do
// not fit their field are truncated to it, never rejected: tests write odd
// values on purpose.
#ifndef PELKIN_TESTS_GIF_WRITER_H
#define PELKIN_TESTS_GIF_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gifw {

using Bytes = std::vector<uint8_t>;

// Colours as 0xRRGGBB.
using Palette = std::vector<uint32_t>;

// One LZW code and the number of bits it is written with.
struct Code {
    int value;
    int width;  // 1..24
};

// Packs codes least-significant bit first: bit 0 of the first code is bit 0
// of the first byte, and a code that does not fit in the current byte
// continues in the low bits of the next one. For 5/3 bits, 9/4, 300/9:
//
//   byte 0 = 0 1001 101      bit 7 .. bit 0: low bit of 300, 9, 5
//   byte 1 = 10010110        the other 8 bits of 300
//
// The last byte is padded with zero bits. Each value is masked to its
// width.
Bytes packCodes(const std::vector<Code>& codes);

// Splits data into data sub-blocks and appends the block terminator:
//
//   [n1][n1 bytes] [n2][n2 bytes] ... [00]     1 <= n <= maxBlock
//
// maxBlock is clamped to 1..255. Empty data gives just the terminator.
Bytes subBlocks(const Bytes& data, size_t maxBlock = 255);

struct LzwOptions {
    // When all 4096 codes are taken, keep emitting 12-bit codes without
    // adding entries instead of sending a clear code.
    bool deferredClear = false;
    // Send a clear code after every this many data codes (0 = never).
    size_t clearEvery = 0;
    // Start the stream with a data code instead of a clear code.
    bool noInitialClear = false;
};

// The code sequence of a GIF LZW stream, each code with the width a decoder
// reads it at:
//
//   clear, data..., [clear, data...]..., end
//
//   clear = 2^minCodeSize, end = clear + 1, first table entry = clear + 2.
//   Codes start minCodeSize + 1 bits wide; the width grows by one when the
//   decoder's next free code reaches 2^width, up to 12 bits.
//
// Returns an empty sequence if minCodeSize is outside 2..8 or an index does
// not fit in minCodeSize bits: such a stream cannot be encoded at all.
std::vector<Code> lzwCodes(const Bytes& indices, int minCodeSize,
                           LzwOptions opts = LzwOptions());

// packCodes(lzwCodes(...)): the raw code bytes, without the minimum code
// size byte and without sub-block framing.
Bytes lzwCompress(const Bytes& indices, int minCodeSize,
                  LzwOptions opts = LzwOptions());

// Table-based image data, as it follows an image descriptor:
//
//   [minCodeSize] [sub-blocks of lzwCompress(...)] [00]
Bytes imageData(const Bytes& indices, int minCodeSize,
                LzwOptions opts = LzwOptions(), size_t maxBlock = 255);

// Row order of an interlaced image: stored row k holds natural row
// interlaceOrder(height)[k].
//
//   pass 1: rows 0, 8, 16, ...   pass 2: rows 4, 12, 20, ...
//   pass 3: rows 2, 6, 10, ...   pass 4: rows 1, 3, 5, ...
std::vector<int> interlaceOrder(int height);

// Rows of a width x height image rearranged from top-to-bottom order into
// stored interlaced order. Requires indices.size() == width * height;
// otherwise the indices are returned unchanged.
Bytes interlaceRows(const Bytes& indices, int width, int height);

// Smallest n >= 1 with 2^n >= colours (n <= 8): the bits a colour table of
// that many entries is stored with.
int tableBits(size_t colours);

struct GifBuilder {
    Bytes bytes;
    // Entries of the global colour table header() wrote, so image() can pick
    // a minimum code size from it.
    size_t globalColors = 0;
};

// Header and logical screen descriptor, then the global colour table:
//
//   "GIF89a"  width:u16  height:u16  packed  background  aspect  [table]
//
//   packed: bit 7     global table present
//           bits 6-4  colour resolution - 1 (written as the table bits - 1)
//           bit 3     sorted (0)
//           bits 2-0  n, the table holds 2^(n+1) RGB triplets
//
// The table is padded with black up to the smallest power of two that
// holds it (at least 2 entries); entries past 256 are dropped. An empty
// palette means no global table. The version is written verbatim, so a
// wrong or short signature can be tested too.
void header(GifBuilder& b, int width, int height,
            const Palette& globalTable = Palette(),
            const std::string& version = "GIF89a", int backgroundIndex = 0,
            int aspect = 0);

// Graphic control extension:
//
//   21 F9 04 packed delay:u16 transparent 00
//
//   packed: bits 4-2 disposal, bit 1 user input (0), bit 0 transparent flag
//
// transparentIndex < 0 clears the flag and writes index 0.
void graphicControl(GifBuilder& b, int delayCs, int transparentIndex = -1,
                    int disposal = 0);

// Comment extension: 21 FE [sub-blocks of text] 00
void comment(GifBuilder& b, const std::string& text);

// Looping application extension:
//
//   21 FF 0B "NETSCAPE2.0" 03 01 loops:u16 00      loops 0 = forever
void netscapeLoop(GifBuilder& b, int loops);

// Any extension, each block written with its length byte as given:
//
//   21 label [len(b0)][b0] [len(b1)][b1] ... 00
//
// Blocks are expected to hold 1..255 bytes; an empty block writes an early
// terminator and a longer one a truncated length, which malformed-input
// tests may want.
void extension(GifBuilder& b, int label, const std::vector<Bytes>& blocks);

struct ImageOptions {
    Palette localTable;  // empty = no local table
    bool interlaced = false;
    // 0 = from the colour table in force (local, else global), at least 2
    // and always enough to hold the largest index.
    int minCodeSize = 0;
    LzwOptions lzw;
    size_t maxBlock = 255;
};

// Image descriptor, local colour table and image data:
//
//   2C left:u16 top:u16 width:u16 height:u16 packed [table] [image data]
//
//   packed: bit 7     local table present
//           bit 6     interlaced
//           bit 5     sorted (0)
//           bits 2-0  n, the table holds 2^(n+1) RGB triplets
//
// indices are always given top to bottom; with interlaced set the rows are
// stored in interlace order (see interlaceRows). The index count need not
// match width * height, so truncated and overlong images can be written.
void image(GifBuilder& b, int left, int top, int width, int height,
           const Bytes& indices, const ImageOptions& opts = ImageOptions());

// Bytes appended as they are.
void raw(GifBuilder& b, const Bytes& bytes);

// Trailer: 3B
void trailer(GifBuilder& b);

// A complete file: global palette, a looping extension when there is more
// than one frame, then per frame a graphic control extension with the delay
// and a full-screen image. Each frame holds width * height indices.
Bytes simpleGif(int width, int height, const Palette& palette,
                const std::vector<Bytes>& frames, int delayCs = 10);

}  // namespace gifw

#endif
