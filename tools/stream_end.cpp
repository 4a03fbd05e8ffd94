#include "stream_end.h"

namespace pelkin_cli {

namespace {

// Every step checks the bytes it needs against what is left, so nothing
// is read past `size` and no offset can pass it.
struct Walk {
    const uint8_t *data;
    size_t size;
    size_t at;

    bool take(size_t count) {
        if (count > size - at) return false;
        at += count;
        return true;
    }

    // A colour table of 2^(n+1) entries follows when the packed byte's top
    // bit is set.
    bool takeColourTable(uint8_t packed) {
        return !(packed & 0x80) || take(size_t{3} << ((packed & 7) + 1));
    }

    // Sub-blocks: a size byte, that many bytes, until a size of 0.
    bool takeSubBlocks() {
        for (;;) {
            if (at >= size) return false;
            const size_t length = data[at++];
            if (length == 0) return true;
            if (!take(length)) return false;
        }
    }
};

}  // namespace

//  "GIF89a" | width:u16 height:u16 packed background aspect | [table]
//  then blocks: 21 label sub-blocks | 2C descriptor(9) [table] minCode
//  sub-blocks | 3B
bool endsBeforeTrailer(const uint8_t *data, size_t size) {
    Walk walk{data, size, 0};
    if (!walk.take(13) || !walk.takeColourTable(data[10])) return true;
    for (;;) {
        if (walk.at >= size) return true;
        const uint8_t introducer = data[walk.at++];
        if (introducer == 0x3B) return false;
        if (introducer == 0x21) {
            if (!walk.take(1) || !walk.takeSubBlocks()) return true;
        } else if (introducer == 0x2C) {
            if (!walk.take(9)) return true;
            const uint8_t packed = data[walk.at - 1];
            if (!walk.takeColourTable(packed) || !walk.take(1) || !walk.takeSubBlocks()) return true;
        } else if (!walk.takeSubBlocks()) {
            return true;
        }
    }
}

}  // namespace pelkin_cli
