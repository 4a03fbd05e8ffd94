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
// The names, in a directory made once per process: a GIF under two
// spellings (its path and the same path through "."), a second GIF, an
// empty file, a file that is no GIF, a directory, and a name that does not
// exist. Every open must match the model: a hit shares the entry's bytes
// and never reads the file, a miss reads the file as it is now, a failed
// open leaves the cache as it was. A broken rule aborts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "guarded_frame.h"
#include "interface/file_cache.h"
#include "pelkin.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "pelkin file cache rule broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char *what) {
    if (!condition) fail(what);
}

const int32_t kMaxLive = 32;  // handles a sequence keeps open, bar the fill step

struct Names {
    fs::path dir;
    std::string anim, animAgain, still, empty, text, folder, missing;
    std::vector<std::string> all;
    gifw::Bytes animA, animB, stillBytes, textBytes;
};

Names *names = nullptr;

void writeFile(const std::string &path, const gifw::Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write a fixture file");
}

// anim.gif is rewritten only when it changes: file writes are most of what
// a step costs.
void setAnim(const gifw::Bytes *bytes) {
    static const gifw::Bytes *onDisk = nullptr;
    if (bytes == onDisk) return;
    writeFile(names->anim, *bytes);
    onDisk = bytes;
}

void removeDirectory() {
    if (!names) return;
    std::error_code ignored;
    fs::remove_all(names->dir, ignored);
}

void makeFiles() {
    names = new Names;
    std::string pattern = (fs::temp_directory_path() / "pelkin-fuzz-cache-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) fail("cannot make the fixture directory");
    names->dir = buffer.data();
    std::atexit(removeDirectory);

    const gifw::Palette palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    names->animA = gifw::simpleGif(4, 4, palette, {gifw::Bytes(16, 1), gifw::Bytes(16, 2)}, 5);
    names->animB = gifw::simpleGif(6, 2, palette, {gifw::Bytes(12, 3), gifw::Bytes(12, 0), gifw::Bytes(12, 1)}, 9);
    names->stillBytes = gifw::simpleGif(2, 2, palette, {gifw::Bytes{0, 1, 2, 3}});

    names->anim = (names->dir / "anim.gif").string();
    names->animAgain = (names->dir / "." / "anim.gif").string();
    names->still = (names->dir / "still.gif").string();
    names->empty = (names->dir / "empty.gif").string();
    names->text = (names->dir / "text.gif").string();
    names->folder = (names->dir / "folder.gif").string();
    names->missing = (names->dir / "missing.gif").string();
    writeFile(names->still, names->stillBytes);
    writeFile(names->empty, {});
    const char text[] = "GIF is what this file is not: plain text";
    names->textBytes = gifw::Bytes(text, text + sizeof text - 1);
    writeFile(names->text, names->textBytes);
    fs::create_directory(names->folder);
    names->all = {names->anim, names->animAgain, names->still, names->empty,
                  names->text, names->folder,    names->missing};
}

// What a miss finds on disk, and whether it opens.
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
        model.entries.push_back({name, r.data, r.size, 1, bytes});
        model.bindings.push_back({r.handle, model.entries.size() - 1});
    }
    checkCache(model);
}

void closeStep(Model &model, size_t which) {
    if (model.bindings.empty()) return;
    which %= model.bindings.size();
    ModelBinding gone = model.bindings[which];
    MorvanePelkinClose(gone.handle);
    model.bindings.erase(model.bindings.begin() + static_cast<std::ptrdiff_t>(which));
    --model.entries[gone.entry].refCount;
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
