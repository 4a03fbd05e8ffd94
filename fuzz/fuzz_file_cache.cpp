// Sequences of opens by file name, closes, frame reads and file rewrites,
// each byte of the input one operation, checked after every step against a
// plain model of the file cache:
//
//   byte 00-7F  open name (byte % names)    E0-EF  read a frame from a handle
//        80-DF  close a handle               F0-FF  rewrite anim.gif (A or B)
//     FF FF FF  fill the table to 1024 handles, try one more, close them
//               (once per input, and spelt long so that random bytes rarely
//               ask for it: it costs as much as a thousand other steps)
//
// The names: a GIF under two spellings (its path and the same path through
// "."), a second GIF, an empty file, a file that is no GIF, a directory, and
// a name that does not exist. The files are memory-backed (memfd), made once
// per process and named through /proc/self/fd, so that a rewrite is a copy
// in memory and a unit costs what its opens and decodes cost, not what a
// disk makes of a file written and read back. Every open must match the
// model: a hit shares the entry's bytes and never reads the file, a miss
// reads the file as it is now, a failed open leaves the cache as it was. A
// broken rule aborts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "gif_writer.h"
#include "guarded_frame.h"
#include "interface/file_cache.h"
#include "pelkin.h"

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "pelkin file cache rule broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char *what) {
    if (!condition) fail(what);
}

const int32_t kMaxLive = 32;  // handles a sequence keeps open, bar the fill step

struct Names {
    int animFile;
    std::string anim, animAgain, still, empty, text, folder, missing;
    std::vector<std::string> all;
    gifw::Bytes animA, animB, stillBytes, textBytes;
};

Names *names = nullptr;

// A memory-backed file holding exactly `bytes`, and the name it opens by.
int memoryFile(const char *label, const gifw::Bytes &bytes, std::string *name) {
    const int file = memfd_create(label, MFD_CLOEXEC);
    if (file < 0) fail("cannot make a memory-backed file (memfd_create)");
    *name = "/proc/self/fd/" + std::to_string(file);
    if (ftruncate(file, 0) != 0 ||
        (!bytes.empty() && pwrite(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())))
        fail("cannot write a memory-backed file");
    return file;
}

// anim.gif is rewritten only when it changes.
void setAnim(const gifw::Bytes *bytes) {
    static const gifw::Bytes *inFile = nullptr;
    if (bytes == inFile) return;
    if (ftruncate(names->animFile, 0) != 0 ||
        pwrite(names->animFile, bytes->data(), bytes->size(), 0) != static_cast<ssize_t>(bytes->size()))
        fail("cannot rewrite anim.gif");
    inFile = bytes;
}

void makeFiles() {
    names = new Names;
    const gifw::Palette palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    names->animA = gifw::simpleGif(4, 4, palette, {gifw::Bytes(16, 1), gifw::Bytes(16, 2)}, 5);
    names->animB = gifw::simpleGif(6, 2, palette, {gifw::Bytes(12, 3), gifw::Bytes(12, 0), gifw::Bytes(12, 1)}, 9);
    names->stillBytes = gifw::simpleGif(2, 2, palette, {gifw::Bytes{0, 1, 2, 3}});
    const char text[] = "GIF is what this file is not: plain text";
    names->textBytes = gifw::Bytes(text, text + sizeof text - 1);

    names->animFile = memoryFile("anim.gif", names->animA, &names->anim);
    names->animAgain = "/proc/self/fd/./" + std::to_string(names->animFile);
    memoryFile("still.gif", names->stillBytes, &names->still);
    memoryFile("empty.gif", {}, &names->empty);
    memoryFile("text.gif", names->textBytes, &names->text);
    names->folder = "/proc/self/fd";
    names->missing = "/proc/self/fd/-1";
    names->all = {names->anim, names->animAgain, names->still, names->empty,
                  names->text, names->folder,    names->missing};
}

// What a miss finds in the file, and whether it opens.
struct OnDisk {
    bool readable = false;
    gifw::Bytes bytes;
};

struct ModelEntry {
    std::string name;
    const uint8_t *data;
    int32_t size;
    int32_t refCount;
    gifw::Bytes bytes;  // what the data must still hold
};

struct ModelBinding {
    MorvanePelkinHandle handle;
    size_t entry;  // index into Model::entries
};

struct Model {
    std::vector<ModelEntry> entries;  // live ones have refCount > 0
    // Entries whose last handle went: a miss takes one of these first, so
    // that the model stays as small as the cache and a step costs the same
    // late in a long input as early.
    std::vector<size_t> unused;
    std::vector<ModelBinding> bindings;
    const gifw::Bytes *animOnDisk;

    ModelEntry *find(const std::string &name) {
        for (ModelEntry &entry : entries)
            if (entry.refCount > 0 && entry.name == name) return &entry;
        return nullptr;
    }
    OnDisk disk(const std::string &name) const {
        OnDisk found;
        if (name == names->anim || name == names->animAgain) found = {true, *animOnDisk};
        else if (name == names->still) found = {true, names->stillBytes};
        else if (name == names->empty) found = {true, {}};
        else if (name == names->text) found = {true, names->textBytes};
        return found;
    }
};

// The header rules of an open; the fixtures' canvases are all small.
bool opensAsGif(const gifw::Bytes &bytes) {
    return bytes.size() >= 13 && std::memcmp(bytes.data(), "GIF", 3) == 0 && bytes[12] == 0;
}

void checkCache(const Model &model) {
    const pelkin::FileCache &cache = pelkin::fileCache;
    require(cache.bindingCount == static_cast<int32_t>(model.bindings.size()), "binding count differs from the model");
    for (int32_t slot = 0; slot < pelkin::kMaxBindings; ++slot) {
        const pelkin::Binding &binding = cache.bindings[slot];
        if (slot >= cache.bindingCount) {
            require(!binding.decoder && !binding.entry, "a slot past the bindings in use is not null");
            continue;
        }
        const ModelBinding &expected = model.bindings[static_cast<size_t>(slot)];
        const ModelEntry &entry = model.entries[expected.entry];
        require(binding.decoder == reinterpret_cast<pelkin::Decoder *>(expected.handle), "bindings out of order");
        require(binding.entry && std::strcmp(binding.entry->fileName, entry.name.c_str()) == 0,
                "a binding names the wrong file");
        require(binding.entry->data == entry.data && binding.entry->size == entry.size, "an entry's bytes moved");
        require(binding.entry->refCount == entry.refCount, "an entry's reference count differs from the model");
        require(std::equal(entry.bytes.begin(), entry.bytes.end(), binding.entry->data),
                "an entry's bytes changed while handles hold it");
    }
}

struct OpenResult {
    MorvanePelkinHandle handle;
    const uint8_t *data;
    int32_t size, frameCount, delay, width, height;
};

OpenResult openName(const std::string &name) {
    OpenResult r{nullptr, nullptr, -7, -7, -7, -7, -7};
    r.handle = MorvanePelkinOpenByFileName(&r.data, &r.size, name.c_str(), &r.frameCount, &r.delay, &r.width,
                                           &r.height);
    return r;
}

void openStep(Model &model, const std::string &name) {
    if (model.bindings.size() >= static_cast<size_t>(kMaxLive)) return;
    ModelEntry *hit = model.find(name);
    const OnDisk disk = model.disk(name);
    const bool mustOpen = hit ? true : disk.readable && opensAsGif(disk.bytes);
    OpenResult r = openName(name);
    if (!r.handle) {
        require(!mustOpen, "an open by file name that must succeed failed");
        require(r.frameCount == -7 && r.delay == -7 && r.width == -7 && r.height == -7,
                "a failed open wrote a frame out-parameter");
        checkCache(model);
        return;
    }
    require(mustOpen, "an open by file name that must fail succeeded");
    const gifw::Bytes &bytes = hit ? hit->bytes : disk.bytes;
    require(r.size == static_cast<int32_t>(bytes.size()) && std::equal(bytes.begin(), bytes.end(), r.data),
            "outData does not hold the file's bytes");

    // The same bytes opened by buffer report the same four numbers.
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle plain = MorvanePelkinOpenByBuffer(r.data, r.size, &frames, &delay, &width, &height);
    require(plain && frames == r.frameCount && delay == r.delay && width == r.width && height == r.height,
            "open by file name and open by buffer disagree");
    MorvanePelkinClose(plain);

    if (hit) {
        require(r.data == hit->data && r.size == hit->size, "a hit did not share the loaded bytes");
        ++hit->refCount;
        model.bindings.push_back({r.handle, static_cast<size_t>(hit - model.entries.data())});
    } else {
        for (const ModelEntry &entry : model.entries)
            require(entry.refCount == 0 || entry.data != r.data, "a miss reused another entry's bytes");
        const ModelEntry entry = {name, r.data, r.size, 1, bytes};
        size_t index = model.entries.size();
        if (model.unused.empty()) {
            model.entries.push_back(entry);
        } else {
            index = model.unused.back();
            model.unused.pop_back();
            model.entries[index] = entry;
        }
        model.bindings.push_back({r.handle, index});
    }
    checkCache(model);
}

void closeStep(Model &model, size_t which) {
    if (model.bindings.empty()) return;
    which %= model.bindings.size();
    ModelBinding gone = model.bindings[which];
    MorvanePelkinClose(gone.handle);
    model.bindings.erase(model.bindings.begin() + static_cast<std::ptrdiff_t>(which));
    if (--model.entries[gone.entry].refCount == 0) model.unused.push_back(gone.entry);
    checkCache(model);
}

void readStep(Model &model, size_t which) {
    if (model.bindings.empty()) return;
    const ModelBinding &binding = model.bindings[which % model.bindings.size()];
    const gifw::Bytes &bytes = model.entries[binding.entry].bytes;
    // Only bytes that opened have an entry: the header is all there.
    const int32_t width = bytes[6] | bytes[7] << 8;
    const int32_t height = bytes[8] | bytes[9] << 8;
    const size_t pixels = static_cast<size_t>((width + 1) / 2 * 2) * static_cast<size_t>((height + 1) / 2 * 2);
    pelkin_test::GuardedFrame frame(pixels);
    require(MorvanePelkinReadFrame(binding.handle, frame.data()) == 1, "a read did not return 1");
    require(frame.guardsIntact(), "a guard word was written");
    require(frame.allPixels(), "a canvas word was left unwritten");
}

// Every slot taken: the next open fails whatever the name, and leaves the
// cache as it was.
void fillStep(Model &model) {
    std::vector<MorvanePelkinHandle> extra;
    while (pelkin::fileCache.bindingCount < pelkin::kMaxBindings) {
        OpenResult r = openName(names->still);
        require(r.handle != nullptr, "an open failed before the table was full");
        extra.push_back(r.handle);
    }
    for (const std::string &name : names->all) require(!openName(name).handle, "an open succeeded on a full table");
    require(pelkin::fileCache.bindingCount == pelkin::kMaxBindings, "a failed open changed a full table");
    // Newest first: no binding has to move, which keeps the step cheap.
    for (auto handle = extra.rbegin(); handle != extra.rend(); ++handle) MorvanePelkinClose(*handle);
    checkCache(model);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    makeFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Model model;
    model.animOnDisk = &names->animA;
    setAnim(&names->animA);
    require(pelkin::fileCache.bindingCount == 0, "the cache is not empty between inputs");
    bool filled = false;

    for (size_t i = 0; i < size; ++i) {
        const uint8_t op = data[i];
        if (op < 0x80) {
            openStep(model, names->all[op % names->all.size()]);
        } else if (op < 0xE0) {
            closeStep(model, op);
        } else if (op < 0xF0) {
            readStep(model, op);
        } else if (op == 0xFF && i + 2 < size && data[i + 1] == 0xFF && data[i + 2] == 0xFF) {
            if (!filled) fillStep(model);
            filled = true;
            i += 2;
        } else {
            model.animOnDisk = (op & 1) ? &names->animB : &names->animA;
            setAnim(model.animOnDisk);
        }
    }
    while (!model.bindings.empty()) closeStep(model, model.bindings.size() - 1);
    require(pelkin::fileCache.bindingCount == 0, "closing every handle left bindings behind");
    return 0;
}
