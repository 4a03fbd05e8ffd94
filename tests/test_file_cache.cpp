// File cache and open by file name. Real files in a temporary
// directory of the test's own, opened through the export, with the
// process-wide FileCache read directly to check what each open and close did
// to it.
//
// Every test starts and ends with an empty cache and, where the platform can
// count them (Linux), with as many open file descriptors as it began with:
// the fixture checks both. Out-parameters are pre-filled with sentinels so
// that a write on a failed open shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

#include "gif_writer.h"
#include "core/decoder.h"
#include "core/platform_file.h"
#include "interface/file_cache.h"
#include "pelkin.h"
#include "temp_files.h"

using gifw::Bytes;
using pelkin::fileCache;
using temp_files::TempDir;

namespace {

#if defined(_WIN32)
const char kSep = '\\';
#else
const char kSep = '/';
#endif

// ---------------------------------------------------------------- handles

struct Closer {
    void operator()(MorvanePelkinDecoderTag *handle) const { MorvanePelkinClose(handle); }
};
using Handle = std::unique_ptr<MorvanePelkinDecoderTag, Closer>;

const int32_t kSentinel = 0x5EED5EED;
const uint8_t kPoisonBytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
const uint8_t *const kPoisonData = kPoisonBytes;

// One call of MorvanePelkinOpenByFileName with every out-parameter
// pre-filled with a sentinel.
struct Opened {
    Handle handle;
    const uint8_t *data = kPoisonData;
    int32_t size = kSentinel;
    int32_t frameCount = kSentinel;
    int32_t delay = kSentinel;
    int32_t width = kSentinel;
    int32_t height = kSentinel;

    bool ok() const { return handle != nullptr; }
    bool outputsUntouched() const {
        return data == kPoisonData && size == kSentinel && frameCount == kSentinel && delay == kSentinel &&
               width == kSentinel && height == kSentinel;
    }
    Bytes bytes() const { return Bytes(data, data + size); }
    pelkin::Decoder *decoder() const { return reinterpret_cast<pelkin::Decoder *>(handle.get()); }
    void close() { handle.reset(); }
};

Opened openByName(const char *name) {
    Opened o;
    o.handle.reset(MorvanePelkinOpenByFileName(&o.data, &o.size, name, &o.frameCount, &o.delay, &o.width, &o.height));
    return o;
}
Opened openByName(const std::string &name) { return openByName(name.c_str()); }

struct BufferOpened {
    Handle handle;
    int32_t frameCount = kSentinel, delay = kSentinel, width = kSentinel, height = kSentinel;
};

BufferOpened openByBuffer(const Bytes &bytes) {
    BufferOpened o;
    o.handle.reset(MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &o.frameCount,
                                             &o.delay, &o.width, &o.height));
    return o;
}

// One frame of a handle, read into a fresh buffer poisoned with `poison`.
std::vector<uint32_t> readFrame(MorvanePelkinHandle handle, int32_t width, int32_t height,
                                uint32_t poison = 0xA5A5A5A5u) {
    std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height), poison);
    EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
    return frame;
}

// ---------------------------------------------------------------- fixtures

// A small animation whose size, frame count, delay and pixels all follow
// from the arguments, so that two versions of one file are told apart by
// every number an open reports.
Bytes animation(int width, int height, int frames, int delayCs, int seed = 0) {
    gifw::Palette palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<Bytes> images;
    for (int f = 0; f < frames; ++f) {
        Bytes indices(static_cast<size_t>(width * height));
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i + f + seed) % 4);
        images.push_back(indices);
    }
    return gifw::simpleGif(width, height, palette, images, delayCs);
}

Bytes gifOne() { return animation(4, 2, 1, 3); }      // reports 1 frame, 30 ms, 4 x 2
Bytes gifTwo() { return animation(6, 4, 2, 7, 1); }   // 2 frames, 70 ms, 6 x 4
Bytes gifThree() { return animation(2, 2, 3, 5, 2); }  // 3 frames, 50 ms, 2 x 2

Bytes textBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// A stream that uses what composition distinguishes: a full-canvas image, a
// placed image with transparency, an interlaced image with a local colour
// table, a placed local-table image, an extension between images.
Bytes playbackGif() {
    const int w = 8, h = 6;
    gifw::GifBuilder b;
    gifw::header(b, w, h, {0x101010, 0xE0E0E0, 0xC00000, 0x00C000, 0x0000C0, 0xC0C000, 0x00C0C0, 0xC000C0});
    gifw::netscapeLoop(b, 0);
    Bytes full(w * h);
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i % 8);
    gifw::graphicControl(b, 4);
    gifw::image(b, 0, 0, w, h, full);
    gifw::graphicControl(b, 4, 1);
    gifw::image(b, 2, 1, 3, 3, {1, 2, 1, 3, 1, 4, 1, 5, 1});
    gifw::comment(b, "between frames");
    gifw::ImageOptions interlaced;
    interlaced.interlaced = true;
    interlaced.localTable = {0x123456, 0x654321, 0xABCDEF, 0xFEDCBA};
    Bytes rows(w * h);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i / w) % 4);
    gifw::graphicControl(b, 4);
    gifw::image(b, 0, 0, w, h, rows, interlaced);
    gifw::ImageOptions local;
    local.localTable = {0xFFFFFF, 0x808080};
    gifw::graphicControl(b, 4, 0);
    gifw::image(b, 5, 3, 3, 3, {0, 1, 0, 1, 1, 1, 0, 1, 0}, local);
    gifw::trailer(b);
    return b.bytes;
}

// ---------------------------------------------------------------- the cache

struct EntryView {
    const pelkin::CacheEntry *entry;
    std::string fileName;
    const uint8_t *data;
    int32_t size;
    int32_t refCount;
    Bytes contents;
    bool operator==(const EntryView &o) const {
        return entry == o.entry && fileName == o.fileName && data == o.data && size == o.size &&
               refCount == o.refCount && contents == o.contents;
    }
};

// Everything a failed open must leave as it was: every slot, the count and
// what each entry in use holds, its bytes included.
struct CacheSnapshot {
    int32_t bindingCount;
    std::vector<pelkin::Binding> slots;
    std::vector<EntryView> entries;  // per slot in use

    bool operator==(const CacheSnapshot &o) const {
        if (bindingCount != o.bindingCount || entries != o.entries) return false;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].decoder != o.slots[i].decoder || slots[i].entry != o.slots[i].entry) return false;
        return true;
    }
};

CacheSnapshot snapshot() {
    CacheSnapshot s;
    s.bindingCount = fileCache.bindingCount;
    s.slots.assign(fileCache.bindings, fileCache.bindings + pelkin::kMaxBindings);
    for (int32_t i = 0; i < fileCache.bindingCount && i < pelkin::kMaxBindings; ++i) {
        const pelkin::CacheEntry *e = fileCache.bindings[i].entry;
        if (!e) {
            s.entries.push_back(EntryView{nullptr, "", nullptr, 0, 0, {}});
            continue;
        }
        s.entries.push_back(EntryView{e, e->fileName ? e->fileName : "", e->data, e->size, e->refCount,
                                      e->data && e->size > 0 ? Bytes(e->data, e->data + e->size) : Bytes()});
    }
    return s;
}

// What must hold between any two calls: slots in use filled, free slots
// null, each entry's refCount the number of bindings on it, one entry per
// name.
::testing::AssertionResult cacheInvariantsHold() {
    int32_t count = fileCache.bindingCount;
    if (count < 0 || count > pelkin::kMaxBindings)
        return ::testing::AssertionFailure() << "bindingCount " << count;
    for (int32_t i = 0; i < pelkin::kMaxBindings; ++i) {
        const pelkin::Binding &b = fileCache.bindings[i];
        if (i < count && (!b.decoder || !b.entry))
            return ::testing::AssertionFailure() << "slot " << i << " in use but not filled";
        if (i >= count && (b.decoder || b.entry))
            return ::testing::AssertionFailure() << "free slot " << i << " not null";
    }
    for (int32_t i = 0; i < count; ++i) {
        const pelkin::CacheEntry *e = fileCache.bindings[i].entry;
        int32_t bound = 0;
        for (int32_t j = 0; j < count; ++j) {
            if (fileCache.bindings[j].entry == e) ++bound;
            if (fileCache.bindings[j].entry != e && std::strcmp(fileCache.bindings[j].entry->fileName, e->fileName) == 0)
                return ::testing::AssertionFailure() << "two entries for " << e->fileName;
            if (j != i && fileCache.bindings[j].decoder == fileCache.bindings[i].decoder)
                return ::testing::AssertionFailure() << "decoder bound twice";
        }
        if (e->refCount != bound)
            return ::testing::AssertionFailure()
                   << "entry " << e->fileName << " has refCount " << e->refCount << " but " << bound << " bindings";
    }
    return ::testing::AssertionSuccess();
}

const pelkin::CacheEntry *entryOf(const Opened &o) {
    for (int32_t i = 0; i < fileCache.bindingCount; ++i)
        if (fileCache.bindings[i].decoder == o.decoder()) return fileCache.bindings[i].entry;
    return nullptr;
}

// The decoders bound, slot by slot.
std::vector<pelkin::Decoder *> boundDecoders() {
    std::vector<pelkin::Decoder *> decoders;
    for (int32_t i = 0; i < fileCache.bindingCount; ++i) decoders.push_back(fileCache.bindings[i].decoder);
    return decoders;
}

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fileCache.bindingCount, 0) << "an earlier test left handles opened by file name";
        ASSERT_TRUE(cacheInvariantsHold());
        filesAtStart_ = temp_files::openFileCount();
    }
    void TearDown() override {
        EXPECT_EQ(fileCache.bindingCount, 0) << "the test's handles should all be closed";
        EXPECT_TRUE(cacheInvariantsHold());
        EXPECT_EQ(temp_files::openFileCount(), filesAtStart_) << "a file descriptor was left open";
    }
    // Descriptors open now (-1 where they cannot be counted, on every call).
    static int openFiles() { return temp_files::openFileCount(); }

    TempDir dir;

private:
    int filesAtStart_ = -1;
};

// Expects a failed open with nothing changed: 0, every out-parameter as it
// was, the cache identical slot by slot, no descriptor left open.
#define EXPECT_OPEN_FAILS_CLEANLY(nameExpr)                                                  \
    do {                                                                                     \
        const CacheSnapshot before_ = snapshot();                                            \
        const int files_ = openFiles();                                                      \
        Opened failed_ = openByName(nameExpr);                                               \
        EXPECT_FALSE(failed_.ok()) << "open of " << (nameExpr) << " should fail";           \
        EXPECT_TRUE(failed_.outputsUntouched()) << "out-parameters written by a failed open"; \
        EXPECT_TRUE(snapshot() == before_) << "a failed open changed the cache";             \
        EXPECT_EQ(openFiles(), files_) << "a failed open left a descriptor open";            \
        EXPECT_TRUE(cacheInvariantsHold());                                                  \
    } while (0)

}  // namespace

// ======================================================== one name, shared

TEST_F(FileCacheTest, FirstOpenLoadsTheFileIntoOneEntry) {
    const Bytes contents = gifOne();
    const std::string name = dir.write("one.gif", contents);
    const int files = openFiles();

    Opened a = openByName(name);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(openFiles(), files) << "the file must be closed before the open returns";
    EXPECT_EQ(a.size, static_cast<int32_t>(contents.size()));
    EXPECT_EQ(a.bytes(), contents);
    EXPECT_EQ(a.frameCount, 1);
    EXPECT_EQ(a.delay, 30);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 2);

    ASSERT_EQ(fileCache.bindingCount, 1);
    const pelkin::Binding &slot = fileCache.bindings[0];
    EXPECT_EQ(slot.decoder, a.decoder());
    ASSERT_NE(slot.entry, nullptr);
    EXPECT_STREQ(slot.entry->fileName, name.c_str());
    EXPECT_NE(slot.entry->fileName, name.c_str()) << "the entry keeps a copy of the name";
    EXPECT_EQ(slot.entry->data, a.data);
    EXPECT_EQ(slot.entry->size, a.size);
    EXPECT_EQ(slot.entry->refCount, 1);
    EXPECT_TRUE(cacheInvariantsHold());

    a.close();
    EXPECT_EQ(fileCache.bindingCount, 0);
    EXPECT_EQ(fileCache.bindings[0].decoder, nullptr);
    EXPECT_EQ(fileCache.bindings[0].entry, nullptr);
}

// What happens to the file between the first and the second open of its
// name. None of it may matter: the second open does not touch the file
// system.
enum class Between { Deleted, ReplacedByADirectory, RewrittenAsAnotherGif, RewrittenAsNonGif, Emptied };

std::string toString(Between change) {
    switch (change) {
    case Between::Deleted: return "Deleted";
    case Between::ReplacedByADirectory: return "ReplacedByADirectory";
    case Between::RewrittenAsAnotherGif: return "RewrittenAsAnotherGif";
    case Between::RewrittenAsNonGif: return "RewrittenAsNonGif";
    case Between::Emptied: return "Emptied";
    }
    return "?";
}

class FileCacheSecondOpenTest : public FileCacheTest, public ::testing::WithParamInterface<Between> {};

TEST_P(FileCacheSecondOpenTest, SharesTheFirstCopyWithoutReadingTheFileAgain) {
    const Bytes original = gifTwo();
    const std::string name = dir.write("shared.gif", original);
    Opened first = openByName(name);
    ASSERT_TRUE(first.ok());

    switch (GetParam()) {
    case Between::Deleted: ASSERT_TRUE(dir.remove("shared.gif")); break;
    case Between::ReplacedByADirectory:
        ASSERT_TRUE(dir.remove("shared.gif"));
        dir.makeDirectory("shared.gif");
        break;
    case Between::RewrittenAsAnotherGif: dir.write("shared.gif", gifThree()); break;
    case Between::RewrittenAsNonGif: dir.write("shared.gif", textBytes("no longer a GIF")); break;
    case Between::Emptied: dir.write("shared.gif", {}); break;
    }

    const int files = openFiles();
    Opened second = openByName(name);
    ASSERT_TRUE(second.ok()) << "a cache hit must not look at the file";
    EXPECT_EQ(openFiles(), files);
    EXPECT_EQ(second.data, first.data) << "both handles get the one loaded copy";
    EXPECT_EQ(second.size, first.size);
    EXPECT_EQ(second.bytes(), original);
    EXPECT_EQ(second.frameCount, 2);
    EXPECT_EQ(second.delay, 70);
    EXPECT_EQ(second.width, 6);
    EXPECT_EQ(second.height, 4);

    ASSERT_EQ(fileCache.bindingCount, 2);
    EXPECT_EQ(fileCache.bindings[0].decoder, first.decoder());
    EXPECT_EQ(fileCache.bindings[1].decoder, second.decoder());
    EXPECT_EQ(fileCache.bindings[0].entry, fileCache.bindings[1].entry);
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 2);
    EXPECT_TRUE(cacheInvariantsHold());

    // Closing the first leaves the bytes to the second (under ASan a freed
    // copy would show on the reads below).
    first.close();
    ASSERT_EQ(fileCache.bindingCount, 1);
    EXPECT_EQ(fileCache.bindings[0].decoder, second.decoder());
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 1);
    EXPECT_EQ(second.bytes(), original);
    readFrame(second.handle.get(), second.width, second.height);
    EXPECT_EQ(MorvanePelkinGetPositon(second.handle.get()), 1);
}

INSTANTIATE_TEST_SUITE_P(, FileCacheSecondOpenTest,
                         ::testing::Values(Between::Deleted, Between::ReplacedByADirectory,
                                           Between::RewrittenAsAnotherGif, Between::RewrittenAsNonGif,
                                           Between::Emptied),
                         [](const ::testing::TestParamInfo<Between> &instance) { return toString(instance.param); });

// Three handles on one name closed in each of the six orders: the entry goes
// with the last of them, whichever it is, the others keep their order and
// their bytes, and the next open reads the (changed) file again.
class FileCacheCloseOrderTest : public FileCacheTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(FileCacheCloseOrderTest, EntryGoesWithTheLastHandleAndTheNextOpenReadsAgain) {
    const Bytes original = gifTwo();
    const std::string name = dir.write("order.gif", original);
    std::vector<Opened> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(openByName(name));
        ASSERT_TRUE(handles.back().ok());
        EXPECT_EQ(handles.back().data, handles.front().data);
    }
    ASSERT_EQ(fileCache.bindings[0].entry->refCount, 3);
    // Changed on disk; invisible while the entry lives.
    const Bytes changed = gifThree();
    dir.write("order.gif", changed);

    std::vector<int> open = {0, 1, 2};
    for (int victim : GetParam()) {
        handles[victim].close();
        open.erase(std::find(open.begin(), open.end(), victim));
        ASSERT_TRUE(cacheInvariantsHold());
        std::vector<pelkin::Decoder *> expected;
        for (int i : open) expected.push_back(handles[i].decoder());
        EXPECT_EQ(boundDecoders(), expected) << "the others keep their slots in open order";
        if (!open.empty()) {
            EXPECT_EQ(fileCache.bindings[0].entry->refCount, static_cast<int32_t>(open.size()));
            for (int i : open) {
                EXPECT_EQ(handles[i].bytes(), original);
                readFrame(handles[i].handle.get(), handles[i].width, handles[i].height);
            }
            // A further open while the entry lives still gets the first copy.
            Opened extra = openByName(name);
            ASSERT_TRUE(extra.ok());
            EXPECT_EQ(extra.data, handles[open.front()].data);
            EXPECT_EQ(extra.bytes(), original);
        }
    }
    EXPECT_EQ(fileCache.bindingCount, 0);

    Opened again = openByName(name);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.bytes(), changed) << "with the entry gone the file is read again";
    EXPECT_EQ(again.frameCount, 3);
    EXPECT_EQ(again.delay, 50);
    EXPECT_EQ(again.width, 2);
    EXPECT_EQ(again.height, 2);
    ASSERT_EQ(fileCache.bindingCount, 1);
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 1);
}

INSTANTIATE_TEST_SUITE_P(, FileCacheCloseOrderTest,
                         ::testing::Values(std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 1},
                                           std::vector<int>{1, 0, 2}, std::vector<int>{1, 2, 0},
                                           std::vector<int>{2, 0, 1}, std::vector<int>{2, 1, 0}),
                         [](const ::testing::TestParamInfo<std::vector<int>> &instance) {
                             std::string label = "Close";
                             for (int i : instance.param) label += std::to_string(i);
                             return label;
                         });

// Opens of A, B and A again, then the first A closed: the bindings left are
// B's and the second A's, in that order, and A's entry has one reference.
TEST_F(FileCacheTest, OpenABAThenCloseFirstALeavesBThenSecondA) {
    const std::string nameA = dir.write("a.gif", gifOne());
    const std::string nameB = dir.write("b.gif", gifTwo());
    Opened a1 = openByName(nameA);
    Opened b = openByName(nameB);
    Opened a2 = openByName(nameA);
    ASSERT_TRUE(a1.ok() && b.ok() && a2.ok());
    ASSERT_EQ(boundDecoders(), (std::vector<pelkin::Decoder *>{a1.decoder(), b.decoder(), a2.decoder()}));
    EXPECT_EQ(fileCache.bindings[0].entry, fileCache.bindings[2].entry);
    EXPECT_NE(fileCache.bindings[0].entry, fileCache.bindings[1].entry);
    EXPECT_EQ(a2.data, a1.data);
    EXPECT_NE(b.data, a1.data);

    const pelkin::CacheEntry *entryA = entryOf(a1);
    const pelkin::CacheEntry *entryB = entryOf(b);
    a1.close();
    ASSERT_EQ(fileCache.bindingCount, 2);
    EXPECT_EQ(fileCache.bindings[0].decoder, b.decoder());
    EXPECT_EQ(fileCache.bindings[0].entry, entryB);
    EXPECT_EQ(fileCache.bindings[1].decoder, a2.decoder());
    EXPECT_EQ(fileCache.bindings[1].entry, entryA);
    EXPECT_EQ(entryA->refCount, 1);
    EXPECT_EQ(entryB->refCount, 1);
    EXPECT_EQ(fileCache.bindings[2].decoder, nullptr);
    EXPECT_EQ(fileCache.bindings[2].entry, nullptr);
    EXPECT_TRUE(cacheInvariantsHold());
    EXPECT_EQ(a2.bytes(), gifOne());
    readFrame(a2.handle.get(), a2.width, a2.height);
}

// ======================================================== names

TEST_F(FileCacheTest, EntryKeepsItsOwnCopyOfTheName) {
    const std::string name = dir.write("copy.gif", gifOne());
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    Opened first = openByName(buffer.data());
    ASSERT_TRUE(first.ok());
    // The caller's string changes after the open; the entry's does not.
    std::fill(buffer.begin(), buffer.end() - 1, 'x');
    EXPECT_STREQ(fileCache.bindings[0].entry->fileName, name.c_str());
    ASSERT_TRUE(dir.remove("copy.gif"));
    Opened second = openByName(name);
    ASSERT_TRUE(second.ok()) << "the original name must still hit the entry";
    EXPECT_EQ(second.data, first.data);
}

TEST_F(FileCacheTest, OnlyTheExactNameIsAHit) {
    const std::string name = dir.write("exact.gif", gifOne());
    Opened cached = openByName(name);
    ASSERT_TRUE(cached.ok());
    // None of these exists, so each fails unless taken for the cached name.
    EXPECT_OPEN_FAILS_CLEANLY(name.substr(0, name.size() - 1));  // a prefix
    EXPECT_OPEN_FAILS_CLEANLY(name + "x");                        // longer
    EXPECT_OPEN_FAILS_CLEANLY(dir.file("exact.giff"));
    EXPECT_EQ(fileCache.bindingCount, 1);
}

// Opens `spellings` of one file, rewriting the file with its own version
// before each open: every spelling is a miss that reads the file and makes
// an entry of its own, named exactly as spelt. Then the first spelling again
// is a hit on the first version.
static void expectOneEntryPerSpelling(const TempDir &dir, const std::string &fileName,
                                      const std::vector<std::string> &spellings) {
    std::vector<Bytes> versions;
    std::vector<Opened> handles;
    for (size_t i = 0; i < spellings.size(); ++i) {
        versions.push_back(animation(2 + 2 * static_cast<int>(i), 2, 1, static_cast<int>(i) + 1));
        dir.write(fileName, versions.back());
        handles.push_back(openByName(spellings[i]));
        ASSERT_TRUE(handles.back().ok()) << spellings[i];
        EXPECT_EQ(handles.back().bytes(), versions.back()) << spellings[i] << " should have read the file";
        EXPECT_EQ(handles.back().width, 2 + 2 * static_cast<int32_t>(i));
    }
    ASSERT_EQ(fileCache.bindingCount, static_cast<int32_t>(spellings.size()));
    for (size_t i = 0; i < spellings.size(); ++i) {
        const pelkin::CacheEntry *e = fileCache.bindings[i].entry;
        EXPECT_STREQ(e->fileName, spellings[i].c_str()) << "no normalisation of the name";
        EXPECT_EQ(e->refCount, 1);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(e, fileCache.bindings[j].entry);
    }
    EXPECT_TRUE(cacheInvariantsHold());
    dir.write(fileName, textBytes("not read any more"));
    Opened again = openByName(spellings.front());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.data, handles.front().data);
    EXPECT_EQ(again.bytes(), versions.front());
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 2);
}

TEST_F(FileCacheTest, TwoSpellingsOfOneFileAreTwoNames) {
    dir.makeDirectory("sub");
    const std::string sub = dir.file("sub");
    std::vector<std::string> spellings = {
        sub + kSep + "a.gif",
        sub + kSep + "." + kSep + "a.gif",
        sub + kSep + kSep + "a.gif",
        sub + kSep + ".." + kSep + "sub" + kSep + "a.gif",
    };
#if defined(_WIN32)
    spellings.push_back(sub + "/a.gif");  // the other separator
    // Win32 drops a trailing dot or space when it opens a file; the cache
    // compares the names as given.
    spellings.push_back(sub + kSep + "a.gif.");
    spellings.push_back(sub + kSep + "a.gif ");
#endif
    std::string fileName = std::string("sub") + kSep + "a.gif";
    expectOneEntryPerSpelling(dir, fileName, spellings);
}

#if !defined(_WIN32)
TEST_F(FileCacheTest, LinksToOneFileAreOtherNames) {
    const std::string target = dir.write("target.gif", gifOne());
    std::error_code error;
    std::filesystem::create_symlink(target, dir.file("soft.gif"), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    std::filesystem::create_hard_link(target, dir.file("hard.gif"), error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    expectOneEntryPerSpelling(dir, "target.gif", {target, dir.file("soft.gif"), dir.file("hard.gif")});
}
#endif

TEST_F(FileCacheTest, LetterCaseMakesAnotherName) {
    const std::string lower = dir.write("case.gif", gifOne());
    const std::string upper = dir.file("CASE.GIF");
    Opened first = openByName(lower);
    ASSERT_TRUE(first.ok());
    std::error_code error;
    if (!std::filesystem::exists(upper, error)) {
        // Case-sensitive file system: another name for another (missing)
        // file, and certainly no hit on the cached one.
        RecordProperty("fileSystem", "case-sensitive");
        EXPECT_OPEN_FAILS_CLEANLY(upper);
        return;
    }
    // Case-insensitive (Windows): one file, two names, two entries.
    RecordProperty("fileSystem", "case-insensitive");
    dir.write("case.gif", gifTwo());
    Opened second = openByName(upper);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.data, first.data);
    EXPECT_EQ(second.bytes(), gifTwo()) << "the other case must read the file";
    ASSERT_EQ(fileCache.bindingCount, 2);
    EXPECT_NE(fileCache.bindings[0].entry, fileCache.bindings[1].entry);
    EXPECT_STREQ(fileCache.bindings[1].entry->fileName, upper.c_str());
}

// ======================================================== failures

TEST_F(FileCacheTest, FailedOpensReturnZeroAndLeaveEverythingAsItWas) {
    // A handle open on another name, so that "unchanged" is about a cache
    // that holds something.
    const std::string keptName = dir.write("kept.gif", gifTwo());
    Opened kept = openByName(keptName);
    ASSERT_TRUE(kept.ok());

    Bytes header = gifOne();
    header.resize(13);
    Bytes aspect = gifOne();
    aspect[12] = 0x31;  // pixel aspect byte not 0
    Bytes lowerSignature = gifOne();
    lowerSignature[0] = 'g';

    struct Case {
        const char *label;
        std::string name;
    };
    dir.makeDirectory("folder.gif");
    const std::vector<Case> cases = {
        {"missing file", dir.file("missing.gif")},
        {"file in a missing directory", dir.file(std::string("nowhere") + kSep + "a.gif")},
        {"empty file", dir.write("empty.gif", {})},
        {"directory", dir.file("folder.gif")},
        {"text", dir.write("text.gif", textBytes("GIF is not the first word of this file\n"))},
        {"GIF then 3 bytes", dir.write("short.gif", textBytes("GIF89a"))},
        {"12 bytes of a header", [&] {
             Bytes b = gifOne();
             b.resize(12);
             return dir.write("twelve.gif", b);
         }()},
        {"non-zero aspect byte", dir.write("aspect.gif", aspect)},
        {"lower-case signature", dir.write("lower.gif", lowerSignature)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_OPEN_FAILS_CLEANLY(c.name);
        EXPECT_OPEN_FAILS_CLEANLY(c.name);  // and again: nothing was kept from the first try
    }
    // Just the 13 header bytes open: the failures above are the content's.
    const std::string headerOnly = dir.write("header.gif", header);
    Opened minimal = openByName(headerOnly);
    EXPECT_TRUE(minimal.ok());
    EXPECT_EQ(minimal.frameCount, 0);

    ASSERT_EQ(fileCache.bindings[0].decoder, kept.decoder());
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 1);
    EXPECT_EQ(kept.bytes(), gifTwo());
}

#if !defined(_WIN32)
// Runs `body` in a child process and gives it `seconds` to end: its exit
// status, or -1 when it had to be killed. A call that never returns then
// fails the test instead of hanging the run.
int exitStatusWithin(int seconds, const std::function<int()> &body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    if (child < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names of things that are not regular files. A FIFO nobody writes to must
// be refused at once rather than block the open (tried first in a child
// with a deadline, so that an open that blocks fails the test); one with a
// writer and GIF bytes waiting is refused too.
TEST_F(FileCacheTest, NamesOfFifosAndDevicesAreRefused) {
    const std::string fifo = dir.file("pipe.gif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(exitStatusWithin(20, [&] { return openByName(fifo).ok() ? 1 : 0; }), 0)
        << "the open of a FIFO without a writer blocked (-1) or succeeded (1)";
    EXPECT_OPEN_FAILS_CLEANLY(fifo);
    const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(both, 0);
    const Bytes gif = gifOne();
    ASSERT_EQ(::write(both, gif.data(), gif.size()), static_cast<ssize_t>(gif.size()));
    EXPECT_OPEN_FAILS_CLEANLY(fifo);
    ::close(both);
    EXPECT_OPEN_FAILS_CLEANLY("/dev/null");
}

// The file layer's read, when the file holds less than the size taken
// before it: the file is cut to half between the size and the read, as it
// may be by another process while it is loaded. The read ends at the end of
// what is there and delivers exactly that.
TEST(PlatformFileTest, AReadOfAFileThatShrankEndsAtItsEnd) {
    TempDir dir;
    const Bytes gif = gifOne();
    const std::string name = dir.write("shrinks.gif", gif);
    const uint32_t half = static_cast<uint32_t>(gif.size() / 2);
    enum Step { kDone, kOpen, kSize, kCut, kRead, kCount, kBytes };
    const int step = exitStatusWithin(20, [&] {
        const pelkin::FileHandle file = pelkin::platformOpenFile(name.c_str());
        if (file == pelkin::kInvalidFileHandle) return kOpen;
        uint32_t low = 0, high = 0;
        if (!pelkin::platformFileSize(file, &low, &high) || low != gif.size() || high != 0) return kSize;
        if (::truncate(name.c_str(), half) != 0) return kCut;
        Bytes read(low, 0xEE);
        uint32_t delivered = 0;
        const bool ok = pelkin::platformReadFile(file, read.data(), low, &delivered);
        pelkin::platformCloseFile(file);
        if (!ok) return kRead;
        if (delivered != half) return kCount;
        if (!std::equal(gif.begin(), gif.begin() + half, read.begin())) return kBytes;
        return kDone;
    });
    ASSERT_NE(step, -1) << "the read did not end at the end of the file";
    EXPECT_EQ(step, kDone) << "failed at step " << step
                           << " (1 open, 2 size, 3 cut, 4 read, 5 bytes delivered, 6 their contents)";
}

// A file that reports a size at open larger than what a read delivers: on
// Linux most /sys files report 4096 bytes and hold a few. An open by name
// reads what there is and stops at its end; these bytes are no GIF, so the
// open then fails, leaving nothing behind.
TEST_F(FileCacheTest, FileShorterThanItsReportedSizeIsReadToItsEnd) {
    std::string name;
    for (const char *candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/uevent_seqnum",
                                  "/sys/kernel/profiling", "/sys/devices/system/cpu/online", "/sys/power/state"}) {
        struct stat info;
        if (::stat(candidate, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const Bytes contents = temp_files::readWholeFile(candidate);
        if (static_cast<int64_t>(contents.size()) < static_cast<int64_t>(info.st_size)) {
            name = candidate;
            break;
        }
    }
    if (name.empty()) GTEST_SKIP() << "no file here that holds less than its reported size";
    const int status = exitStatusWithin(20, [&] {
        const int files = openFiles();  // counted in the child: its descriptors may differ
        Opened o = openByName(name);
        const bool failedCleanly =
            !o.ok() && o.outputsUntouched() && fileCache.bindingCount == 0 && openFiles() == files;
        return failedCleanly ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "the open of " << name << " did not end";
    EXPECT_EQ(status, 0) << "the open of " << name << " should fail, changing nothing";
}
#endif

TEST_F(FileCacheTest, FileThatFailedIsReadAgainOnTheNextOpen) {
    const std::string name = dir.write("later.gif", textBytes("not yet a GIF"));
    EXPECT_OPEN_FAILS_CLEANLY(name);
    dir.write("later.gif", {});
    EXPECT_OPEN_FAILS_CLEANLY(name);
    dir.write("later.gif", gifThree());
    Opened now = openByName(name);
    ASSERT_TRUE(now.ok()) << "a failed open must leave no entry behind";
    EXPECT_EQ(now.bytes(), gifThree());
    EXPECT_EQ(now.frameCount, 3);
    ASSERT_EQ(fileCache.bindingCount, 1);
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 1);
}

TEST_F(FileCacheTest, NullArgumentsAndAnEmptyNameReturnZero) {
    const std::string cachedName = dir.write("cached.gif", gifOne());
    const std::string freshName = dir.write("fresh.gif", gifTwo());
    Opened cached = openByName(cachedName);
    ASSERT_TRUE(cached.ok());

    // For a name that would hit and for one that would miss, each of the
    // seven parameters null in turn.
    for (const std::string *name : {&cachedName, &freshName}) {
        for (int nulled = 0; nulled < 7; ++nulled) {
            SCOPED_TRACE(*name + ", parameter " + std::to_string(nulled + 1) + " null");
            Opened o;
            const CacheSnapshot before = snapshot();
            const int files = openFiles();
            MorvanePelkinHandle h = MorvanePelkinOpenByFileName(
                nulled == 0 ? nullptr : &o.data, nulled == 1 ? nullptr : &o.size,
                nulled == 2 ? nullptr : name->c_str(), nulled == 3 ? nullptr : &o.frameCount,
                nulled == 4 ? nullptr : &o.delay, nulled == 5 ? nullptr : &o.width,
                nulled == 6 ? nullptr : &o.height);
            o.handle.reset(h);
            EXPECT_EQ(h, nullptr);
            EXPECT_TRUE(o.outputsUntouched());
            EXPECT_TRUE(snapshot() == before);
            EXPECT_EQ(openFiles(), files);
        }
    }
    EXPECT_OPEN_FAILS_CLEANLY("");
    EXPECT_EQ(fileCache.bindings[0].entry->refCount, 1);
}

// Sizes of a sparse file (fstat, GetFileSize): nothing is written but the
// GIF at the start, and a library that honours the limit reads nothing at all.
TEST_F(FileCacheTest, FileOf2GiBOrMoreIsRefusedWithoutReadingIt) {
    const Bytes gif = gifOne();
    struct Case {
        const char *label;
        uint64_t size;
    };
    // With the high part ignored the first would open as the small GIF it
    // starts with: its low part is exactly that GIF's size.
    const Case cases[] = {
        {"4 GiB + the GIF (high part 1, low part the GIF's size)", (uint64_t{1} << 32) + gif.size()},
        {"exactly 2 GiB", uint64_t{1} << 31},
        {"6 GiB (high part 1, low part 2 GiB)", (uint64_t{3} << 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = dir.write("huge.gif", gif);
        std::error_code error;
        std::filesystem::resize_file(name, c.size, error);
        if (error || std::filesystem::file_size(name, error) != c.size)
            GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";
        EXPECT_OPEN_FAILS_CLEANLY(name);
        ASSERT_TRUE(dir.remove("huge.gif"));
    }
}

// ======================================================== the 1024 slots

TEST_F(FileCacheTest, At1024HandlesTheNextOpenFailsAndChangesNothing) {
    const int kNames = 4;
    std::vector<std::string> names;
    for (int n = 0; n < kNames; ++n) names.push_back(dir.write("slot" + std::to_string(n) + ".gif", gifOne()));
    const std::string unopened = dir.write("unopened.gif", gifTwo());

    std::vector<Opened> handles;
    handles.reserve(pelkin::kMaxBindings);
    for (int i = 0; i < pelkin::kMaxBindings; ++i) {
        handles.push_back(openByName(names[i % kNames]));
        ASSERT_TRUE(handles.back().ok()) << "open " << i + 1 << " of 1024";
    }
    ASSERT_EQ(fileCache.bindingCount, pelkin::kMaxBindings);
    for (int n = 0; n < kNames; ++n) EXPECT_EQ(entryOf(handles[n])->refCount, pelkin::kMaxBindings / kNames);
    ASSERT_TRUE(cacheInvariantsHold());

    // The 1025th, on a cached name (a hit) and on a new one (a miss).
    EXPECT_OPEN_FAILS_CLEANLY(names[0]);
    EXPECT_OPEN_FAILS_CLEANLY(unopened);
    // Buffers still open without a slot.
    {
        const Bytes bytes = gifTwo();
        BufferOpened byBuffer = openByBuffer(bytes);
        EXPECT_TRUE(byBuffer.handle != nullptr);
        const CacheSnapshot before = snapshot();
        byBuffer.handle.reset();
        EXPECT_TRUE(snapshot() == before);
    }

    // One closed in the middle frees one slot; the rest keep their order.
    const size_t middle = 500;
    std::vector<pelkin::Decoder *> expected;
    for (size_t i = 0; i < handles.size(); ++i)
        if (i != middle) expected.push_back(handles[i].decoder());
    handles[middle].close();
    ASSERT_EQ(fileCache.bindingCount, pelkin::kMaxBindings - 1);
    EXPECT_EQ(boundDecoders(), expected);
    EXPECT_EQ(fileCache.bindings[pelkin::kMaxBindings - 1].decoder, nullptr);
    EXPECT_EQ(fileCache.bindings[pelkin::kMaxBindings - 1].entry, nullptr);

    Opened last = openByName(unopened);
    ASSERT_TRUE(last.ok()) << "the freed slot takes a new open";
    EXPECT_EQ(last.bytes(), gifTwo());
    EXPECT_EQ(fileCache.bindings[pelkin::kMaxBindings - 1].decoder, last.decoder());
    EXPECT_EQ(fileCache.bindings[pelkin::kMaxBindings - 1].entry->refCount, 1);
    EXPECT_OPEN_FAILS_CLEANLY(names[1]);
    EXPECT_TRUE(cacheInvariantsHold());

    last.close();
    handles.clear();
    EXPECT_EQ(fileCache.bindingCount, 0);
}

// ======================================================== buffers

TEST_F(FileCacheTest, HandlesOpenedByBufferHaveNoBinding) {
    {
        // Empty cache: opening and closing by buffer leaves it empty.
        const Bytes bytes = gifOne();
        BufferOpened alone = openByBuffer(bytes);
        ASSERT_TRUE(alone.handle != nullptr);
        EXPECT_EQ(fileCache.bindingCount, 0);
        alone.handle.reset();
        EXPECT_EQ(fileCache.bindingCount, 0);
        EXPECT_TRUE(cacheInvariantsHold());
    }
    Opened a = openByName(dir.write("a.gif", gifOne()));
    Opened b = openByName(dir.write("b.gif", gifTwo()));
    ASSERT_TRUE(a.ok() && b.ok());
    const Bytes copy = gifOne();
    BufferOpened byCopy = openByBuffer(copy);
    // A buffer handle on the cache's own bytes (valid while `a` is open).
    BufferOpened onCacheBytes;
    onCacheBytes.handle.reset(MorvanePelkinOpenByBuffer(a.data, a.size, &onCacheBytes.frameCount,
                                                        &onCacheBytes.delay, &onCacheBytes.width,
                                                        &onCacheBytes.height));
    ASSERT_TRUE(byCopy.handle != nullptr && onCacheBytes.handle != nullptr);
    const CacheSnapshot before = snapshot();
    EXPECT_EQ(before.bindingCount, 2);
    byCopy.handle.reset();
    EXPECT_TRUE(snapshot() == before);
    onCacheBytes.handle.reset();
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(boundDecoders(), (std::vector<pelkin::Decoder *>{a.decoder(), b.decoder()}));
    MorvanePelkinClose(nullptr);
    EXPECT_TRUE(snapshot() == before);
}

// The bytes loaded by name decode exactly as the same bytes by buffer.
TEST_F(FileCacheTest, ByNameAndByBufferPlayIdentically) {
    const Bytes gif = playbackGif();
    const std::string name = dir.write("play.gif", gif);
    Opened byName = openByName(name);
    Opened hit = openByName(name);
    BufferOpened byBuffer = openByBuffer(gif);
    ASSERT_TRUE(byName.ok() && hit.ok() && byBuffer.handle != nullptr);
    EXPECT_EQ(byName.bytes(), gif);
    EXPECT_EQ(byName.frameCount, byBuffer.frameCount);
    EXPECT_EQ(byName.delay, byBuffer.delay);
    EXPECT_EQ(byName.width, byBuffer.width);
    EXPECT_EQ(byName.height, byBuffer.height);
    EXPECT_EQ(byName.frameCount, 4);
    EXPECT_EQ(byName.delay, 40);
    const int32_t w = byName.width, h = byName.height;

    MorvanePelkinHandle named = byName.handle.get();
    MorvanePelkinHandle buffered = byBuffer.handle.get();
    auto expectSameNext = [&](const std::string &step) {
        SCOPED_TRACE(step);
        // Different poison in each: a pixel one leaves unwritten differs.
        std::vector<uint32_t> a = readFrame(named, w, h, 0x11111111u);
        std::vector<uint32_t> b = readFrame(buffered, w, h, 0x22222222u);
        EXPECT_EQ(a, b);
        EXPECT_EQ(MorvanePelkinGetPositon(named), MorvanePelkinGetPositon(buffered));
    };
    EXPECT_EQ(MorvanePelkinGetPositon(named), 0);
    EXPECT_EQ(MorvanePelkinGetPositon(buffered), 0);
    for (int i = 0; i < byName.frameCount + 3; ++i) expectSameNext("frame " + std::to_string(i));

    for (int32_t seek : {2, 0, 3, 1, -5, 99}) {
        MorvanePelkinSetPositon(named, seek);
        MorvanePelkinSetPositon(buffered, seek);
        EXPECT_EQ(MorvanePelkinGetPositon(named), MorvanePelkinGetPositon(buffered));
        expectSameNext("after seek " + std::to_string(seek));
        expectSameNext("one after seek " + std::to_string(seek));
    }

    // The second handle on the name is independent of the first and plays
    // the same frames from the start.
    EXPECT_EQ(MorvanePelkinGetPositon(hit.handle.get()), 0);
    MorvanePelkinSetPositon(buffered, 0);
    for (int i = 0; i < byName.frameCount; ++i) {
        std::vector<uint32_t> a = readFrame(hit.handle.get(), w, h, 0x33333333u);
        std::vector<uint32_t> b = readFrame(buffered, w, h, 0x44444444u);
        EXPECT_EQ(a, b) << "frame " << i;
    }
    EXPECT_EQ(byName.bytes(), gif) << "decoding never writes the loaded bytes";
}

// ======================================================== descriptors

TEST_F(FileCacheTest, NoDescriptorStaysOpenAfterAnyOpen) {
    if (!temp_files::canCountOpenFiles()) GTEST_SKIP() << "descriptors are counted on Linux only";
    const int start = openFiles();
    ASSERT_GT(start, 0);
    const std::string good = dir.write("good.gif", gifOne());
    const std::string bad = dir.write("bad.gif", textBytes("nope"));
    const std::string empty = dir.write("empty.gif", {});
    dir.makeDirectory("dir.gif");
    {
        Opened miss = openByName(good);
        EXPECT_EQ(openFiles(), start) << "miss";
        Opened hit = openByName(good);
        EXPECT_EQ(openFiles(), start) << "hit";
        Opened failures[] = {openByName(bad), openByName(empty), openByName(dir.file("dir.gif")),
                             openByName(dir.file("absent.gif"))};
        for (const Opened &f : failures) EXPECT_FALSE(f.ok());
        EXPECT_EQ(openFiles(), start) << "failures";
    }
    EXPECT_EQ(openFiles(), start) << "closes";
}
