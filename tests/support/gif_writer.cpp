/*
 * Builds GIF streams in memory by appending to the byte vector inside GifBuilder. Pixel indices
 * pass through optional interlacing, LZW coding, bit packing and sub-block framing, which image()
 * runs in that order after writing the descriptor. Calls on a builder write in stream order, so
 * header() comes first in a well-formed file; it also records the global colour count from which
 * image() chooses a code size. raw() can take the place of any block with hand-made bytes.
 */
#include "gif_writer.h"

#include <algorithm>
#include <unordered_map>

namespace gifw {

namespace {

constexpr int kMaxCodeWidth = 12;
constexpr int kTableCapacity = 1 << kMaxCodeWidth;

void put8(Bytes& out, int v) { out.push_back(static_cast<uint8_t>(v & 0xFF)); }

void put16(Bytes& out, int v) {
    put8(out, v);
    put8(out, v >> 8);
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Writes the table padded to 2^tableBits entries and returns the size field
// (tableBits - 1) that goes into the packed byte.
int putColorTable(Bytes& out, const Palette& table) {
    // tableBits stops at 8, so at most 256 entries are written. Three colours give 2 bits: four
    // entries, the last one black, and a size field of 1.
    const int bits = tableBits(table.size());
    const size_t entries = size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t rgb = i < table.size() ? table[i] : 0;
        put8(out, static_cast<int>(rgb >> 16));
        put8(out, static_cast<int>(rgb >> 8));
        put8(out, static_cast<int>(rgb));
    }
    return bits - 1;
}

}  // namespace

Bytes packCodes(const std::vector<Code>& codes) {
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    for (const Code& c : codes) {
        const int width = std::clamp(c.width, 0, 24);
        const uint64_t mask = (uint64_t{1} << width) - 1;
        // Masking keeps an oversized value from spilling into the next code. At most 7 bits wait
        // here, so a 24-bit code fits in acc. For 5/3, 9/4 and 300/9, acc grows from 5 to 77 to
        // 38477 (0x964D) and leaves as 4D 96.
        acc |= (static_cast<uint64_t>(static_cast<uint32_t>(c.value)) & mask)
               << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
    return out;
}

Bytes subBlocks(const Bytes& data, size_t maxBlock) {
    const size_t limit = std::clamp<size_t>(maxBlock, 1, 255);
    Bytes out;
    out.reserve(data.size() + data.size() / limit + 2);
    for (size_t pos = 0; pos < data.size();) {
        const size_t n = std::min(limit, data.size() - pos);
        put8(out, static_cast<int>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    put8(out, 0);
    return out;
}

std::vector<Code> lzwCodes(const Bytes& indices, int minCodeSize,
                           LzwOptions opts) {
    std::vector<Code> out;
    if (minCodeSize < 2 || minCodeSize > 8) return out;
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    // An index at or above clearCode would read as a control or table code, so the whole request
    // yields no codes.
    for (uint8_t index : indices) {
        if (index >= clearCode) return out;
    }

    // String table: (prefix code << 8 | next index) -> code.
    std::unordered_map<uint32_t, int> table;
    int width = minCodeSize + 1;
    int nextCode = clearCode + 2;
    size_t sinceClear = 0;

    // With minCodeSize 2 the codes start at 3 bits and entries at 6. The first two data codes
    // after a clear add entries 6 and 7; the third still goes out in 3 bits, then nextCode is 8
    // and the width becomes 4.
    auto emit = [&](int code) {
        out.push_back({code, width});
        // The decoder adds the entry for this code only when it reads the
        // following one, and widens when its next free code reaches
        // 2^width. Its next free code then equals ours before we add the
        // entry, so checking here keeps both sides reading the same widths,
        // the end code included.
        if (nextCode >= (1 << width) && width < kMaxCodeWidth) ++width;
    };
    auto clearTable = [&] {
        // Sent at the current width, before the reset, because the decoder returns to the starting
        // width only after reading it.
        emit(clearCode);
        table.clear();
        width = minCodeSize + 1;
        nextCode = clearCode + 2;
        sinceClear = 0;
    };

    if (!opts.noInitialClear) clearTable();
    if (indices.empty()) {
        emit(endCode);
        return out;
    }

    // prefix is the code of the longest string matched so far and not yet sent. Indices 1 1 1 with
    // minCodeSize 2 give 4, 1, 6, 5: clear, the lone 1, the new entry for 1 1, end.
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        // prefix stays below 4096, so the key needs 20 bits and each (prefix, index) pair has its
        // own.
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | indices[i];
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        ++sinceClear;
        // A clear sent here leaves the missed pair unstored, as both sides start again with an
        // empty table. With a full table, deferredClear set and no periodic clear due, no branch
        // runs and the old entries stay in use.
        if (opts.clearEvery != 0 && sinceClear >= opts.clearEvery) {
            clearTable();
        } else if (nextCode < kTableCapacity) {
            table.emplace(key, nextCode++);
        } else if (!opts.deferredClear) {
            clearTable();
        }
        prefix = indices[i];
    }
    emit(prefix);
    emit(endCode);
    return out;
}

Bytes lzwCompress(const Bytes& indices, int minCodeSize, LzwOptions opts) {
    return packCodes(lzwCodes(indices, minCodeSize, opts));
}

Bytes imageData(const Bytes& indices, int minCodeSize, LzwOptions opts,
                size_t maxBlock) {
    Bytes out;
    put8(out, minCodeSize);
    append(out, subBlocks(lzwCompress(indices, minCodeSize, opts), maxBlock));
    return out;
}

std::vector<int> interlaceOrder(int height) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    std::vector<int> rows;
    // Height 10 gives 0 8, 4, 2 6, 1 3 5 7 9; a pass whose start is past the last row adds
    // nothing.
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            rows.push_back(y);
        }
    }
    return rows;
}

Bytes interlaceRows(const Bytes& indices, int width, int height) {
    if (width <= 0 || height <= 0 ||
        indices.size() != static_cast<size_t>(width) * height) {
        return indices;
    }
    Bytes out;
    out.reserve(indices.size());
    for (int y : interlaceOrder(height)) {
        const auto row =
            indices.begin() + static_cast<std::ptrdiff_t>(y) * width;
        out.insert(out.end(), row, row + width);
    }
    return out;
}

int tableBits(size_t colours) {
    int bits = 1;
    while (bits < 8 && (size_t{1} << bits) < colours) ++bits;
    return bits;
}

void header(GifBuilder& b, int width, int height, const Palette& globalTable,
            const std::string& version, int backgroundIndex, int aspect) {
    b.bytes.insert(b.bytes.end(), version.begin(), version.end());
    put16(b.bytes, width);
    put16(b.bytes, height);
    const size_t packedAt = b.bytes.size();
    // A placeholder, patched once the table size is known. The position is kept as an index
    // because appending may move the vector's storage.
    put8(b.bytes, 0);
    put8(b.bytes, backgroundIndex);
    put8(b.bytes, aspect);
    b.globalColors = 0;
    if (!globalTable.empty()) {
        const int sizeField = putColorTable(b.bytes, globalTable);
        b.bytes[packedAt] =
            static_cast<uint8_t>(0x80 | sizeField << 4 | sizeField);
        b.globalColors = std::min<size_t>(globalTable.size(), 256);
    }
}

void graphicControl(GifBuilder& b, int delayCs, int transparentIndex,
                    int disposal) {
    const bool transparent = transparentIndex >= 0;
    put8(b.bytes, 0x21);
    put8(b.bytes, 0xF9);
    put8(b.bytes, 4);
    put8(b.bytes, (disposal & 7) << 2 | (transparent ? 1 : 0));
    put16(b.bytes, delayCs);
    put8(b.bytes, transparent ? transparentIndex : 0);
    put8(b.bytes, 0);
}

void comment(GifBuilder& b, const std::string& text) {
    put8(b.bytes, 0x21);
    put8(b.bytes, 0xFE);
    append(b.bytes, subBlocks(Bytes(text.begin(), text.end())));
}

void netscapeLoop(GifBuilder& b, int loops) {
    const std::string id = "NETSCAPE2.0";
    extension(b, 0xFF,
              {Bytes(id.begin(), id.end()),
               Bytes{1, static_cast<uint8_t>(loops & 0xFF),
                     static_cast<uint8_t>((loops >> 8) & 0xFF)}});
}

void extension(GifBuilder& b, int label, const std::vector<Bytes>& blocks) {
    put8(b.bytes, 0x21);
    put8(b.bytes, label);
    for (const Bytes& block : blocks) {
        // Only the length byte is capped; a 300-byte block still puts all 300 bytes after a length
        // of 255.
        put8(b.bytes, static_cast<int>(std::min<size_t>(block.size(), 255)));
        append(b.bytes, block);
    }
    put8(b.bytes, 0);
}

void image(GifBuilder& b, int left, int top, int width, int height,
           const Bytes& indices, const ImageOptions& opts) {
    put8(b.bytes, 0x2C);
    put16(b.bytes, left);
    put16(b.bytes, top);
    put16(b.bytes, width);
    put16(b.bytes, height);
    const size_t packedAt = b.bytes.size();
    put8(b.bytes, opts.interlaced ? 0x40 : 0);
    size_t colours = b.globalColors;
    if (!opts.localTable.empty()) {
        // C++17 evaluates the right side of an assignment first, so the table is already appended,
        // and the storage settled, when the packed byte is looked up.
        b.bytes[packedAt] |=
            static_cast<uint8_t>(0x80 | putColorTable(b.bytes, opts.localTable));
        colours = opts.localTable.size();
    }

    int minCodeSize = opts.minCodeSize;
    if (minCodeSize == 0) {
        const int largest =
            indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
        // Takes the largest need: two colours with indices up to 5 give max(2, 1, 3) = 3, so an
        // index beyond the table can still be coded.
        minCodeSize = std::max({2, tableBits(colours),
                                tableBits(static_cast<size_t>(largest) + 1)});
    }
    const Bytes stored =
        opts.interlaced ? interlaceRows(indices, width, height) : indices;
    append(b.bytes, imageData(stored, minCodeSize, opts.lzw, opts.maxBlock));
}

void raw(GifBuilder& b, const Bytes& bytes) { append(b.bytes, bytes); }

void trailer(GifBuilder& b) { put8(b.bytes, 0x3B); }

Bytes simpleGif(int width, int height, const Palette& palette,
                const std::vector<Bytes>& frames, int delayCs) {
    GifBuilder b;
    header(b, width, height, palette);
    if (frames.size() > 1) netscapeLoop(b, 0);
    for (const Bytes& frame : frames) {
        graphicControl(b, delayCs);
        image(b, 0, 0, width, height, frame);
    }
    trailer(b);
    return b.bytes;
}

}  // namespace gifw
