/*
 * Plays one GIF stream through our playback and through libnsgif and reports where the two
 * disagree beyond a fixed list of known differences. Our side opens first, because readNotes walks
 * its frame table, passing the bytes between images to readExtensions and image data to dataEnd.
 * The Notes this yields hold the frame numbers from which a known difference spoils a comparison.
 * compareWithNsgif then checks counts, delays, disposals and pixels only within those limits.
 * Known differences go by name into result.applied, and what they don't explain becomes text in
 * result.faults.
 */
#include "oracle_compare.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/decoder.h"
#include "image/lzw_decoder.h"
#include "nsgif_oracle.h"
#include "playback/animation.h"
#include "playback_helpers.h"

namespace pelkin_test {

// The names are copied into a set of strings, so each text has to stay distinct or two differences
// would merge into one entry. The header's extern declarations give these constants external
// linkage, which const objects at namespace scope otherwise lack.
const char *const kDiffScreenSize = "screen size";
const char *const kDiffBackground = "restore to background";
const char *const kDiffShortTable = "index past the colour table";
const char *const kDiffImageData = "image data that stops decoding";
const char *const kDiffCodeSize = "minimum code size of 12 or more";
const char *const kDiffTrailerInData = "trailer where image data begins";
const char *const kDiffControl = "odd Graphic Control Extensions";
const char *const kDiffEmptyExtension = "extension with an empty first sub-block";
const char *const kDiffLoopBlock = "odd looping extension";
const char *const kDiffNoDelay = "no Graphic Control Extension";
const char *const kDiffCutData = "stream cut inside a sub-block";
const char *const kDiffInterlacedCut = "interlaced image past the bottom of the screen";

namespace {

// What the stream holds where libnsgif reads it otherwise, found from our
// walk's frame table and the extensions between its frames.
struct Notes {
    // The limits here are frame numbers, with INT32_MAX for no limit. They are lowered with
    // std::min or set once, so the earliest frame concerned wins.
    int32_t countLimit = INT32_MAX;  // libnsgif lists frames only below this one
    int32_t unlike = INT32_MAX;      // from this frame on libnsgif composes from other facts
    bool countUnknown = false;       // libnsgif may list any number of frames
    // Set when the two may rightly read different loop counts; the loop count is then not
    // compared.
    bool oddLoop = false;
    bool background = false;         // some frame before `backgroundFrom` clears without transparency
    int32_t backgroundFrom = INT32_MAX;
    bool shortTable = false;
    int32_t shortTableFrom = INT32_MAX;
    std::vector<bool> control;       // frame i has a Graphic Control Extension
};

// The extensions in [from, to): libnsgif reads 21 F9 and 21 FF at fixed
// offsets and skips any other extension's first sub-block by its size.
void readExtensions(const std::vector<uint8_t> &gif, int64_t from, int64_t to, int32_t frame, Notes &notes,
                    OracleResult &result) {
    // Counts the Graphic Control Extensions of this one gap between images; a second one is
    // already a known difference.
    int controls = 0;
    int64_t at = from;
    const int64_t size = static_cast<int64_t>(gif.size());
    // The label has to lie inside the stream too, hence at + 1. The walk ends at the first byte
    // that is not 21, such as an image separator or the trailer.
    while (at < to && at + 1 < size && gif[static_cast<size_t>(at)] == 0x21) {
        const uint8_t label = gif[static_cast<size_t>(at + 1)];
        at += 2;
        if (at >= size) return;
        const uint8_t first = gif[static_cast<size_t>(at)];
        // libnsgif reads on past the empty sub-block, so the frames, controls and loops it finds
        // after it can't be foretold. The frame count and loop count are given up, and the frames
        // from this one on. Comment extensions (FE) are exempt.
        if (first == 0 && label != 0xFE) {
            result.applied.insert(kDiffEmptyExtension);
            notes.countUnknown = true;
            notes.unlike = std::min(notes.unlike, frame);
            notes.oddLoop = true;
        }
        if (label == 0xF9) {
            ++controls;
            if (first < 4 || controls > 1) {
                result.applied.insert(kDiffControl);
                notes.unlike = std::min(notes.unlike, frame);
            }
        }
        // The size byte is at `at` and the 11 identifier bytes run from at + 1 to at + 11, so at +
        // 12 may equal the stream's size but not pass it.
        if (label == 0xFF && first == 11 && at + 12 <= size) {
            const std::string name(gif.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                   gif.begin() + static_cast<std::ptrdiff_t>(at + 12));
            if (name == "NETSCAPE2.0" || name == "ANIMEXTS1.0") {
                // libnsgif reads the loops from a first sub-block of 03 01
                // only; we take the last sub-block of 3 bytes or more that
                // begins with 01 (a buffering sub-block, 02, is neither).
                bool odd = false, leading = true;
                // Walks the sub-blocks after the identifier; `leading` holds for the first one
                // only. A chain of 03 01 05 00 00 has one sub-block of 3 bytes beginning with 01
                // and then the terminator, so it is not odd.
                for (int64_t block = at + 12; block < size && gif[static_cast<size_t>(block)] != 0;
                     block += gif[static_cast<size_t>(block)] + 1, leading = false) {
                    const uint8_t length = gif[static_cast<size_t>(block)];
                    const bool loops = length >= 3 && block + 1 < size && gif[static_cast<size_t>(block) + 1] == 1;
                    // Odd when the first sub-block is anything but 3 bytes beginning with 01, or
                    // when a later one also gives loops, as ours would then take the later count.
                    if (leading ? (loops && length != 3) || !loops : loops) odd = true;
                }
                if (odd) {
                    result.applied.insert(kDiffLoopBlock);
                    notes.oddLoop = true;
                }
            }
        }
        // The chain, sub-block by sub-block.
        while (at < size && gif[static_cast<size_t>(at)] != 0) at += gif[static_cast<size_t>(at)] + 1;
        // Steps over the zero terminator, to where the next extension or image begins.
        ++at;
    }
    // The extensions after the last image come with frame equal to the frame count, which has no
    // slot here.
    if (frame < static_cast<int32_t>(notes.control.size())) notes.control[static_cast<size_t>(frame)] = controls > 0;
}

// How our image decoder ends this frame's data.
int32_t dataEnd(const std::vector<uint8_t> &gif, const pelkin::AnimationFrame &frame, std::vector<uint8_t> &indices) {
    // Decodes from the frame's code size byte with a decoder of its own, so the animation being
    // compared keeps its state. `indices` is only working space that the caller reuses from frame
    // to frame.
    pelkin::Decoder *decoder = pelkin::createDecoder();
    pelkin::ByteSource source = {gif.data(), pelkin::kSourceMemory, static_cast<int32_t>(gif.size()), frame.dataOffset};
    decoder->source = &source;
    indices.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    const pelkin::ImageData data = pelkin::decodeImageData(decoder, indices.data(), static_cast<int64_t>(indices.size()));
    // The source is a local of this function, so the decoder lets go of it before it is released.
    decoder->source = nullptr;
    pelkin::releaseDecoder(decoder);
    return data.end;
}

// Goes through the stream frame by frame, keeping `blocks` at the first byte after the previous
// image, so that each gap's extensions are credited to the frame that follows them.
Notes readNotes(const std::vector<uint8_t> &gif, const pelkin::Animation *animation, const NsgifResult &theirs,
                int64_t maxPixels, OracleResult &result) {
    // Bounds the second decode made here: rectangles may be far larger than the screen, so the
    // limit on screen pixels does not cover them.
    int64_t decodeBudget = 4 * maxPixels;  // the indices our own decode of every frame may store
    Notes notes;
    notes.control.assign(static_cast<size_t>(animation->frameCount), false);
    const int64_t size = static_cast<int64_t>(gif.size());
    // The signature and screen descriptor take 13 bytes and each table entry 3, so with 4 global
    // colours the blocks begin at byte 25.
    int64_t blocks = 13 + 3 * static_cast<int64_t>(animation->globalEntries);
    std::vector<uint8_t> indices;
    for (int32_t i = 0; i < animation->frameCount; ++i) {
        const pelkin::AnimationFrame &frame = animation->frames[i];
        // An image descriptor is 10 bytes long, its separator included, and tableOffset is just
        // after it; the extensions end where it begins.
        readExtensions(gif, blocks, frame.tableOffset - 10, i, notes, result);
        if (frame.dataOffset >= size) {  // an empty image at the end: libnsgif waits for its data
            result.applied.insert(kDiffTrailerInData);
            notes.countLimit = std::min(notes.countLimit, i);
            break;
        }
        const uint8_t codeSize = gif[static_cast<size_t>(frame.dataOffset)];
        // Tested before the code size limit, because 3B is 59 and would otherwise be named as a
        // code size of 12 or more. The second case is a stream whose last two bytes are a code
        // size and the trailer.
        if (codeSize == 0x3B || (size - frame.dataOffset == 2 && gif[static_cast<size_t>(frame.dataOffset) + 1] == 0x3B)) {
            result.applied.insert(kDiffTrailerInData);
            notes.countLimit = std::min(notes.countLimit, i);
        } else if (codeSize >= 12) {
            result.applied.insert(kDiffCodeSize);
            notes.countLimit = std::min(notes.countLimit, i);
        }
        // A local table replaces the global one for its image.
        const int32_t entries = frame.tableEntries ? frame.tableEntries : animation->globalEntries;
        // A code size of 3 allows indices 0 to 7, so with 4 entries the indices 4 to 7 have no
        // colour. Only the first such frame is kept, since its pixels can stay on screen in later
        // ones. Testing codeSize first also keeps the shift in range.
        if (codeSize < 12 && entries < (1 << codeSize) && notes.shortTableFrom == INT32_MAX) {
            notes.shortTable = true;
            notes.shortTableFrom = i;
        }
        // Widened before multiplying: two 16-bit sides can give more than an int32_t holds.
        const int64_t pixels = static_cast<int64_t>(frame.width) * frame.height;
        // An image too large for what is left of the budget takes nothing from it, so smaller
        // images after it are still decoded.
        if (pixels > 0 && pixels <= decodeBudget) {
            decodeBudget -= pixels;
            const int32_t end = dataEnd(gif, frame, indices);
            const bool theirsFailed = i < static_cast<int32_t>(theirs.errors.size()) && theirs.errors[static_cast<size_t>(i)] != 0;
            // Code sizes under 2, which the format does not allow, start
            // libnsgif's code space otherwise.
            if (end == pelkin::kDataStopped || end == pelkin::kDataTerminator || theirsFailed || codeSize < 2) {
                result.applied.insert(kDiffImageData);
                notes.unlike = std::min(notes.unlike, i);
            }
        } else if (pixels > 0) {
            notes.unlike = std::min(notes.unlike, i);  // past the budget: not compared from it on
        }
        if (frame.cut) {
            result.applied.insert(kDiffCutData);
            notes.unlike = std::min(notes.unlike, i);
        }
        // Only images that begin on the screen count. One of 6 rows placed at row 1 of a screen 6
        // high ends at 7 and qualifies.
        if (frame.interlaced && frame.top < animation->height && frame.left < animation->width && frame.width > 0 &&
            frame.top + frame.height > animation->height) {
            result.applied.insert(kDiffInterlacedCut);
            notes.unlike = std::min(notes.unlike, i);
        }
        // The clearing happens after frame i has been shown, so i + 1 is the first frame that can
        // show it.
        if (frame.disposal == 2 && frame.transparent < 0 && notes.backgroundFrom == INT32_MAX)
            notes.backgroundFrom = i + 1;
        // After the image data, the next blocks.
        int64_t at = frame.dataOffset + 1;
        while (at < size && gif[static_cast<size_t>(at)] != 0) at += gif[static_cast<size_t>(at)] + 1;
        // One past the data's terminator. In a cut stream this lies beyond the end, and
        // readExtensions then finds nothing to read.
        blocks = at + 1;
    }
    // Noted under the frame count, these extensions leave every frame comparable but can still
    // make the loop count odd or libnsgif's frame count unknown.
    readExtensions(gif, blocks, size, animation->frameCount, notes, result);
    return notes;
}

// The format may hold at most three %ld, one for each argument; a message longer than 199
// characters is cut.
void fault(OracleResult &result, const char *format, long a, long b, long c) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    result.faults.push_back(text);
}

}  // namespace

// An empty fault list alone does not prove the streams equal: a stream over the bound returns
// early with `opened` set, no faults and `frames` still 0.
OracleResult compareWithNsgif(const std::vector<uint8_t> &gif, int64_t maxPixels) {
    OracleResult result;
    Playback ours(gif);
    if (ours.ok()) {
        const int64_t screen = static_cast<int64_t>(ours.info().width) * ours.info().height;
        // The first test bounds the screen before the product is formed, so the multiplication
        // fits in 64 bits with the default bound. That default allows 2^26 pixels a screen and
        // 2^28 over all frames.
        if (screen > maxPixels || screen * ours.info().frameCount > maxPixels * 4) {
            result.opened = true;
            return result;
        }
    }
    const NsgifResult theirs = nsgifDecode(gif, maxPixels);
    result.opened = ours.ok();
    result.theirsOpened = theirs.opened && !theirs.screenRefused;
    if (!ours.ok()) {
        // Only the extensions before a first image can make libnsgif find
        // one where we find none.
        Notes notes;
        // One slot, for the frame 0 that libnsgif may have found.
        notes.control.assign(1, false);
        if (gif.size() >= 13) {
            // Bit 7 of byte 10 says a global table follows and its low 3 bits give the size: 0x81
            // means 2 << 1 = 4 entries, 12 bytes, so the blocks start at 25.
            const int64_t start = 13 + ((gif[10] & 0x80) ? 3 * (2 << (gif[10] & 7)) : 0);
            readExtensions(gif, start, static_cast<int64_t>(gif.size()), 0, notes, result);
        }
        // Refusing a stream as too large is a limit of ours, not a disagreement about its content.
        if (theirs.opened && ours.error() != PELKIN_ERROR_TOO_LARGE && !notes.countUnknown)
            fault(result, "our open failed (%ld), libnsgif listed %ld frames%ld", ours.error(),
                  static_cast<long>(theirs.frames.size()), 0);
        return result;
    }
    const MorvanePelkinAnimationInfo info = ours.info();
    // The public handle points to the internal Animation, whose frame table gives the offsets the
    // walk needs.
    const pelkin::Animation *animation = reinterpret_cast<const pelkin::Animation *>(ours.get());
    Notes notes = readNotes(gif, animation, theirs, maxPixels, result);

    std::vector<MorvanePelkinFrameInfo> frames;
    const std::vector<Frame> played = ours.playAll(&frames);
    result.frames = static_cast<int32_t>(played.size());
    if (result.frames != info.frameCount) fault(result, "played %ld of %ld frames%ld", result.frames, info.frameCount, 0);

    // With 5 frames and a code size of 12 in frame 3, countLimit is 3 and libnsgif is expected to
    // list 3 frames.
    const int32_t expected = std::min(info.frameCount, notes.countLimit);
    // Zero when libnsgif refused the screen, so the frame loop below has nothing to compare.
    const int32_t listed = theirs.screenRefused ? 0 : static_cast<int32_t>(theirs.frames.size());
    if (theirs.screenRefused) result.applied.insert(kDiffScreenSize);
    if (!theirs.screenRefused && !notes.countUnknown && listed != expected)
        fault(result, "libnsgif lists %ld frames, we %ld (%ld expected of it)", listed, info.frameCount, expected);
    // libnsgif sees the looping extensions only as far as it lists frames.
    if (!notes.oddLoop && theirs.opened && !notes.countUnknown && notes.countLimit >= info.frameCount) {
        // libnsgif counts plays in all and we count repeats after the first: its 3 is our 2, its 1
        // our 0, and its 0, forever, our -1.
        const int32_t loops = theirs.loopMax == 0 ? -1 : theirs.loopMax - 1;
        if (loops != info.loopCount) fault(result, "loop count %ld, libnsgif's gives %ld%ld", info.loopCount, loops, 0);
    }
    const bool sameScreen = theirs.width == static_cast<uint32_t>(info.width) && theirs.height == static_cast<uint32_t>(info.height);
    if (!sameScreen && theirs.opened) result.applied.insert(kDiffScreenSize);
    // Screens of different size are compared only over the part both have, from the top left
    // corner.
    const int32_t commonWidth = std::min<int32_t>(info.width, static_cast<int32_t>(theirs.width));
    const int32_t commonHeight = std::min<int32_t>(info.height, static_cast<int32_t>(theirs.height));

    const int32_t compared = std::min(result.frames, listed);
    for (int32_t i = 0; i < compared; ++i) {
        const size_t f = static_cast<size_t>(i);
        const MorvanePelkinFrameInfo &frame = frames[f];
        if (i < notes.unlike) {
            // Without a control extension we report the stored 0 and libnsgif its default of 10,
            // which is accepted only in exactly that pairing.
            const bool noDelay = !notes.control[f] && frame.delayMs == 0 && theirs.delays[f] == 10;
            if (noDelay) result.applied.insert(kDiffNoDelay);
            // Ours are milliseconds, libnsgif's hundredths of a second: its 7 has to match our 70.
            if (!noDelay && frame.delayMs != static_cast<int32_t>(theirs.delays[f]) * 10)
                fault(result, "frame %ld: delay %ld ms, libnsgif %ld cs", i, frame.delayMs, theirs.delays[f]);
            if (frame.disposal != theirs.disposals[f] && !(frame.disposal == 4 && theirs.disposals[f] == 3))
                fault(result, "frame %ld: disposal %ld, libnsgif %ld", i, frame.disposal, theirs.disposals[f]);
        }
        // Each frame is composed over what earlier ones left, so once one may differ the pixels of
        // all later ones may too.
        if (i >= notes.unlike) continue;
        const Frame &mine = played[f];
        const std::vector<uint32_t> &other = theirs.frames[f];
        long differing = 0, firstX = -1, firstY = -1;
        uint32_t firstOurs = 0, firstTheirs = 0;
        for (int32_t y = 0; y < commonHeight; ++y) {
            for (int32_t x = 0; x < commonWidth; ++x) {
                // Each side has its own row length, so the same x and y give different positions
                // when the screens differ in width.
                const uint32_t a = mine[static_cast<size_t>(y) * static_cast<size_t>(info.width) + static_cast<size_t>(x)];
                const uint32_t b = other[static_cast<size_t>(y) * theirs.width + static_cast<size_t>(x)];
                if (a == b) continue;
                // Accepted only when ours is fully transparent and libnsgif's is exactly its
                // background colour; any other pair of values still counts as a fault.
                if (i >= notes.backgroundFrom && a == 0 && b == theirs.background) {
                    result.applied.insert(kDiffBackground);
                    continue;
                }
                // We draw an index past the table as opaque black, so any other colour of ours is
                // not excused.
                if (i >= notes.shortTableFrom && a == 0xFF000000u) {
                    result.applied.insert(kDiffShortTable);
                    continue;
                }
                // Only the first differing pixel is kept, in row order; the rest are counted,
                // which gives one fault for each frame.
                if (!differing) {
                    firstX = x;
                    firstY = y;
                    firstOurs = a;
                    firstTheirs = b;
                }
                ++differing;
            }
        }
        if (differing) {
            char text[200];
            std::snprintf(text, sizeof text, "frame %d: %ld pixels differ from libnsgif's, first at (%ld, %ld): %08x, libnsgif %08x",
                          static_cast<int>(i), differing, firstX, firstY, static_cast<unsigned>(firstOurs),
                          static_cast<unsigned>(firstTheirs));
            result.faults.push_back(text);
        }
    }
    return result;
}

}  // namespace pelkin_test
