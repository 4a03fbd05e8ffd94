// Handles used from several threads at once. Worker threads open by file
// name (names every thread shares, and names of a thread's own), open by
// buffer, read frames, seek and close in random order, and hand handles to
// one another, one thread holding a handle at a time. Every open's report,
// every loaded copy and every frame is checked against a decode of the same
// bytes made beforehand on one thread; the file table is checked while the
// handles are open (one entry per name, its reference count the number of
// handles on it) and when they are all closed (empty).
//
// Rounds of a second kind start every thread at once on the same name that
// no handle holds, so that opens miss on a name another thread is loading:
// each round must end with one copy shared by all of them. Last, with all
// but a few of the 1024 slots for handles opened by name taken, every thread
// tries to open more at once: exactly as many opens as slots must succeed.
// Then one thread loads a large file by name while the others open and
// close small ones, which must go on while it is read. The load is held
// there by the counting allocator of tests/alloc, linked in with
// PELKIN_STRESS_HOLDS_LOADS: not into the build that calls the DLL, whose
// allocations it cannot reach, nor under ThreadSanitizer, which admits no
// allocation functions but its own.
// Then every thread plays animations through the standard playback calls.
//
// Built three ways: against the static library, where the file table is
// read directly; with PELKIN_STRESS_THROUGH_DLL, calling pelkin.dll loaded
// by name as a player does, where the table shows only through what the
// exports return; and against a copy of the library built without the lock,
// where ThreadSanitizer must report races. A plain program rather than a
// GoogleTest one, so that the only threads are its own.
//
//   thread_stress [threads [seed]]       exit status 0 when every check held
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gif_writer.h"
#include "pelkin.h"
#include "temp_files.h"
#if defined(PELKIN_STRESS_THROUGH_DLL)
#include "pelkin_dll.h"
#else
#include "interface/file_cache.h"
#endif
#if defined(PELKIN_STRESS_HOLDS_LOADS)
#include "counting_allocator.h"
#endif

namespace {

using gifw::Bytes;

// ---------------------------------------------------------------- the exports

struct Api {
    decltype(&MorvanePelkinOpenByBuffer) openByBuffer;
    decltype(&MorvanePelkinOpenByFileName) openByFileName;
    decltype(&MorvanePelkinReadFrame) readFrame;
    decltype(&MorvanePelkinSetPositon) setPositon;
    decltype(&MorvanePelkinGetPositon) getPositon;
    decltype(&MorvanePelkinClose) close;
    decltype(&MorvanePelkinOpenAnimation) openAnimation;
    decltype(&MorvanePelkinOpenAnimationFile) openAnimationFile;
    decltype(&MorvanePelkinReadAnimationFrame) readAnimationFrame;
    decltype(&MorvanePelkinSeekAnimation) seekAnimation;
    decltype(&MorvanePelkinCloseAnimation) closeAnimation;
};
Api api;

// ---------------------------------------------------------------- failures

std::atomic<int> failures{0};
std::mutex reportLock;

void fail(const std::string &what) {
    if (failures.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> hold(reportLock);
        std::fprintf(stderr, "thread stress: FAILED: %s\n", what.c_str());
    }
}

// ---------------------------------------------------------------- fixtures

// An animation whose frames use what composition tells apart: a full-canvas
// image, placed images with and without transparency, an interlaced one with
// a local table. `seed` varies the size, pixels and frame count, so that no
// two fixtures decode alike.
Bytes animation(int seed) {
    const int w = 10 + 2 * (seed % 5), h = 8 + 2 * (seed % 3);
    const int frames = 3 + seed % 4;
    gifw::GifBuilder b;
    gifw::header(b, w, h, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF});
    gifw::netscapeLoop(b, 0);
    for (int f = 0; f < frames; ++f) {
        gifw::ImageOptions options;
        int left = 0, top = 0, fw = w, fh = h, transparent = -1;
        if (f % 3 == 1) {
            left = 1 + f % 3, top = 1, fw = w / 2, fh = h / 2, transparent = (seed + f) % 8;
        } else if (f % 3 == 2) {
            options.interlaced = true;
            options.localTable = {0x102030 * static_cast<uint32_t>(seed + 1), 0x405060, 0x708090, 0xA0B0C0};
        }
        Bytes indices(static_cast<size_t>(fw * fh));
        const int colours = options.localTable.empty() ? 8 : 4;
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint8_t>((i * (seed + 3) / 5 + f * 7 + seed) % colours);
        gifw::graphicControl(b, 2 + seed % 9, transparent);
        gifw::image(b, left, top, fw, fh, indices, options);
    }
    gifw::trailer(b);
    return b.bytes;
}

struct Reported {
    int32_t frameCount = -1, delay = -1, width = -1, height = -1;
    bool operator==(const Reported &o) const {
        return frameCount == o.frameCount && delay == o.delay && width == o.width && height == o.height;
    }
};

// One GIF on disk (or, for buffers, only in memory) and what a single
// thread's open of it reports.
struct Fixture {
    std::string name;  // empty for a buffer
    Bytes bytes;
    Reported reported;
};

uint64_t frameDigest(const std::vector<uint32_t> &frame, size_t pixels) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < pixels; ++i) {
        h = (h ^ frame[i]) * 1099511628211ull;
    }
    return h;
}

// ---------------------------------------------------------------- scripts

// What one handle does between its open and its close: reads, and seeks to
// a frame (out of range too, which clamps). Each step's frame and counter
// are worked out beforehand on one thread, by buffer.
struct Step {
    int32_t seekTo;  // -1000: a read
    uint64_t digest;
    int32_t counter;
};
const int32_t kRead = -1000;

enum class Way { SharedName, OwnName, Buffer };

struct Script {
    const Fixture *fixture;
    Way way;
    std::vector<Step> steps;
};

// A frame buffer with one guard word past the canvas.
const uint32_t kGuard = 0xA5C3A5C3u;

bool readInto(MorvanePelkinHandle handle, const Reported &r, std::vector<uint32_t> *frame) {
    const size_t pixels = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    frame->assign(pixels + 1, kGuard);
    const int32_t result = api.readFrame(handle, frame->data());
    return result == 1 && frame->back() == kGuard;
}

Script makeScript(const Fixture *fixture, Way way, std::mt19937 *rng) {
    Script script{fixture, way, {}};
    const Reported &r = fixture->reported;
    Reported got;
    MorvanePelkinHandle handle =
        api.openByBuffer(fixture->bytes.data(), static_cast<int32_t>(fixture->bytes.size()), &got.frameCount,
                         &got.delay, &got.width, &got.height);
    if (!handle) {
        fail("a fixture does not open by buffer");
        return script;
    }
    const int length = 2 + static_cast<int>((*rng)() % 12);
    std::vector<uint32_t> frame;
    for (int i = 0; i < length; ++i) {
        Step step{kRead, 0, 0};
        if ((*rng)() % 4 == 0) {
            step.seekTo = static_cast<int32_t>((*rng)() % static_cast<uint32_t>(r.frameCount + 3)) - 1;
            api.setPositon(handle, step.seekTo);
        } else {
            if (!readInto(handle, r, &frame)) fail("a single-threaded read failed");
            step.digest = frameDigest(frame, frame.size() - 1);
        }
        step.counter = api.getPositon(handle);
        script.steps.push_back(step);
    }
    api.close(handle);
    return script;
}

// ---------------------------------------------------------------- handles

struct Live {
    MorvanePelkinHandle handle;
    const Script *script;
    size_t next;        // the step to take next
    const uint8_t *data;  // outData of an open by name
};

// One step of a handle, checked. False when its script is done.
bool stepOnce(Live *live, std::vector<uint32_t> *frame) {
    if (live->next >= live->script->steps.size()) return false;
    const Step &step = live->script->steps[live->next++];
    if (step.seekTo == kRead) {
        if (!readInto(live->handle, live->script->fixture->reported, frame))
            fail("a read failed or wrote past the canvas");
        else if (frameDigest(*frame, frame->size() - 1) != step.digest)
            fail("a frame differs from the single-threaded decode of " +
                 (live->script->fixture->name.empty() ? std::string("a buffer") : live->script->fixture->name));
    } else {
        api.setPositon(live->handle, step.seekTo);
    }
    if (api.getPositon(live->handle) != step.counter) fail("the frame counter differs");
    return true;
}

bool openLive(const Script *script, Live *live) {
    const Fixture &f = *script->fixture;
    Reported got;
    live->script = script;
    live->next = 0;
    live->data = nullptr;
    if (script->way == Way::Buffer) {
        live->handle = api.openByBuffer(f.bytes.data(), static_cast<int32_t>(f.bytes.size()), &got.frameCount,
                                        &got.delay, &got.width, &got.height);
    } else {
        int32_t size = -1;
        live->handle = api.openByFileName(&live->data, &size, f.name.c_str(), &got.frameCount, &got.delay,
                                          &got.width, &got.height);
        if (live->handle &&
            (size != static_cast<int32_t>(f.bytes.size()) || !std::equal(f.bytes.begin(), f.bytes.end(), live->data)))
            fail("the loaded copy of " + f.name + " is not the file's bytes");
    }
    if (!live->handle) {
        fail("an open failed: " + (f.name.empty() ? std::string("a buffer") : f.name));
        return false;
    }
    if (!(got == f.reported)) fail("an open reported other numbers than a single-threaded one");
    return true;
}

// ---------------------------------------------------------------- a barrier

class Barrier {
public:
    explicit Barrier(int parties) : parties_(parties) {}
    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        const long round = round_;
        if (++waiting_ == parties_) {
            waiting_ = 0;
            ++round_;
            woken_.notify_all();
        } else {
            woken_.wait(hold, [&] { return round_ != round; });
        }
    }

private:
    std::mutex lock_;
    std::condition_variable woken_;
    int parties_;
    int waiting_ = 0;
    long round_ = 0;
};

// ---------------------------------------------------------------- the run

// Scripts each thread runs, half before the check with handles open, half
// after it; and rounds of opens that meet on one name.
const size_t kScriptsPerThread = 160;
const int kSameNameRounds = 60;
const int kKeptBufferRounds = 12;
const int kPlaybackRounds = 40;

struct Run {
    int threads = 8;
    uint32_t seed = 12345;
    temp_files::TempDir dir;
    std::vector<Fixture> shared, own, buffers;
    std::vector<std::vector<Script>> scripts;  // per thread, in the order it opens them
    // Handles given away, for any thread to take.
    std::mutex poolLock;
    std::vector<Live> pool;
    // Handles still open when a phase ends, per thread.
    std::vector<std::vector<Live>> left;
};

Fixture makeFixture(Run *run, const std::string &name, int seed) {
    Fixture f;
    f.bytes = animation(seed);
    if (!name.empty()) f.name = run->dir.write(name, f.bytes);
    MorvanePelkinHandle handle = api.openByBuffer(f.bytes.data(), static_cast<int32_t>(f.bytes.size()),
                                                  &f.reported.frameCount, &f.reported.delay, &f.reported.width,
                                                  &f.reported.height);
    if (!handle) fail("a fixture does not open");
    api.close(handle);
    return f;
}

void prepare(Run *run) {
    for (int i = 0; i < 3; ++i) run->shared.push_back(makeFixture(run, "shared" + std::to_string(i) + ".gif", i));
    for (int t = 0; t < run->threads; ++t) {
        run->own.push_back(makeFixture(run, "own" + std::to_string(t) + ".gif", 10 + t));
        run->buffers.push_back(makeFixture(run, "", 40 + t));
    }
    std::mt19937 rng(run->seed);
    run->scripts.resize(static_cast<size_t>(run->threads));
    run->left.resize(static_cast<size_t>(run->threads));
    for (int t = 0; t < run->threads; ++t) {
        for (size_t i = 0; i < kScriptsPerThread; ++i) {
            const uint32_t pick = static_cast<uint32_t>(rng() % 10);
            if (pick < 5)
                run->scripts[t].push_back(makeScript(&run->shared[rng() % run->shared.size()], Way::SharedName, &rng));
            else if (pick < 8)
                run->scripts[t].push_back(makeScript(&run->own[t], Way::OwnName, &rng));
            else
                run->scripts[t].push_back(makeScript(&run->buffers[t], Way::Buffer, &rng));
        }
    }
}

// Opens, steps, hand-overs and closes in random order. Opens take the
// thread's scripts in turn; with `finish`, every handle is closed at the
// end, else the thread leaves up to a few open in run->left.
void worker(Run *run, int t, size_t firstScript, size_t endScript, bool finish) {
    std::mt19937 rng(run->seed * 7919u + static_cast<uint32_t>(t) * 104729u + static_cast<uint32_t>(firstScript));
    std::vector<Live> mine;
    mine.swap(run->left[t]);
    std::vector<uint32_t> frame;
    size_t nextScript = firstScript;
    auto closeAt = [&](size_t i) {
        api.close(mine[i].handle);
        mine.erase(mine.begin() + static_cast<long>(i));
    };
    while (nextScript < endScript || (finish && !mine.empty())) {
        const uint32_t r = static_cast<uint32_t>(rng() % 100);
        if (nextScript < endScript && (mine.size() < 2 || (r < 30 && mine.size() < 12))) {
            Live live;
            if (openLive(&run->scripts[t][nextScript++], &live)) mine.push_back(live);
        } else if (mine.empty()) {
            continue;
        } else if (r < 75) {
            const size_t i = rng() % mine.size();
            if (!stepOnce(&mine[i], &frame)) closeAt(i);
        } else if (r < 85) {
            // Handed over: whoever takes it goes on with its script.
            const size_t i = rng() % mine.size();
            std::lock_guard<std::mutex> hold(run->poolLock);
            run->pool.push_back(mine[i]);
            mine.erase(mine.begin() + static_cast<long>(i));
            if (run->pool.size() > 1) {
                const size_t j = rng() % run->pool.size();
                mine.push_back(run->pool[j]);
                run->pool.erase(run->pool.begin() + static_cast<long>(j));
            }
        } else {
            closeAt(rng() % mine.size());  // before its script is done, or after
        }
    }
    if (!finish) {
        while (mine.size() > 4) closeAt(rng() % mine.size());
        run->left[t] = mine;
    } else {
        // Handles still in the pool when this thread is last to finish.
        std::lock_guard<std::mutex> hold(run->poolLock);
        for (Live &live : run->pool) api.close(live.handle);
        run->pool.clear();
    }
}

void runWorkers(Run *run, size_t first, size_t end, bool finish) {
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; ++t) threads.emplace_back(worker, run, t, first, end, finish);
    for (std::thread &thread : threads) thread.join();
}

// Every handle still open by name, by the name it was opened on.
std::map<std::string, std::vector<const Live *>> openByName(const Run &run) {
    std::map<std::string, std::vector<const Live *>> byName;
    auto add = [&](const Live &live) {
        if (live.script->way != Way::Buffer) byName[live.script->fixture->name].push_back(&live);
    };
    for (const std::vector<Live> &handles : run.left)
        for (const Live &live : handles) add(live);
    for (const Live &live : run.pool) add(live);
    return byName;
}

// With the workers stopped and handles open: one copy per name, every
// handle on it sees that copy, and (where the table can be read) one entry
// per name whose count is the number of handles on it.
void checkOpenHandles(const Run &run) {
    const auto byName = openByName(run);
    size_t bound = 0;
    for (const auto &name : byName) {
        bound += name.second.size();
        for (const Live *live : name.second)
            if (live->data != name.second.front()->data) fail("two copies of " + name.first + " are loaded");
    }
#if !defined(PELKIN_STRESS_THROUGH_DLL)
    const pelkin::FileCache &cache = pelkin::fileCache;
    if (cache.bindingCount != static_cast<int32_t>(bound))
        fail("the table holds " + std::to_string(cache.bindingCount) + " bindings for " + std::to_string(bound) +
             " handles opened by name");
    std::map<const pelkin::CacheEntry *, int32_t> bindingsOf;
    for (int32_t i = 0; i < cache.bindingCount && i < pelkin::kMaxBindings; ++i) ++bindingsOf[cache.bindings[i].entry];
    if (bindingsOf.size() != byName.size()) fail("not one entry per name");
    for (const auto &entry : bindingsOf)
        if (entry.first->refCount != entry.second) fail("an entry's count is not the number of its bindings");
#else
    (void)bound;
#endif
}

// Everything closed: the table is empty, and so the next open of a name
// reads the file again, whatever it holds now.
void checkAllClosed(Run *run, int seed) {
#if !defined(PELKIN_STRESS_THROUGH_DLL)
    const pelkin::FileCache &cache = pelkin::fileCache;
    if (cache.bindingCount != 0) fail("bindings are left after every handle was closed");
    for (int32_t i = 0; i < pelkin::kMaxBindings; ++i)
        if (cache.bindings[i].decoder || cache.bindings[i].entry) fail("a free slot is not empty");
#endif
    Fixture &f = run->shared[0];
    f.bytes = animation(seed);
    run->dir.write("shared0.gif", f.bytes);
    Fixture fresh = makeFixture(run, "", seed);
    f.reported = fresh.reported;
    Script script{&f, Way::SharedName, {}};
    Live live;
    if (openLive(&script, &live)) api.close(live.handle);  // checks the bytes are the new file's
}

// All threads open one name at the same moment, none holding it before.
void sameNameRounds(Run *run, int rounds) {
    Barrier barrier(run->threads + 1);
    std::vector<const uint8_t *> data(static_cast<size_t>(run->threads));
    std::vector<MorvanePelkinHandle> handles(static_cast<size_t>(run->threads));
    auto opener = [&](int t) {
        for (int round = 0; round < rounds; ++round) {
            const Fixture &f = run->shared[static_cast<size_t>(round) % run->shared.size()];
            Reported got;
            int32_t size = -1;
            barrier.wait();  // go
            handles[t] = api.openByFileName(&data[t], &size, f.name.c_str(), &got.frameCount, &got.delay,
                                            &got.width, &got.height);
            if (!handles[t] || !(got == f.reported)) fail("an open of a name being loaded failed: " + f.name);
            barrier.wait();  // all open; the main thread checks
            barrier.wait();
            api.close(handles[t]);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; ++t) threads.emplace_back(opener, t);
    for (int round = 0; round < rounds; ++round) {
        barrier.wait();
        barrier.wait();
        for (const uint8_t *d : data)
            if (d != data.front()) fail("opens that met on one name loaded two copies");
#if !defined(PELKIN_STRESS_THROUGH_DLL)
        const pelkin::FileCache &cache = pelkin::fileCache;
        if (cache.bindingCount != run->threads) fail("the table does not hold one binding per open");
        for (int32_t i = 0; i < cache.bindingCount && i < pelkin::kMaxBindings; ++i)
            if (cache.bindings[i].entry != cache.bindings[0].entry || cache.bindings[0].entry->refCount != run->threads)
                fail("opens that met on one name made more than one entry");
#endif
        barrier.wait();
    }
    for (std::thread &thread : threads) thread.join();
}

// Opens of large canvases on every thread at once: their canvas buffers
// come from and go to the ones closed handles leave kept, which have a lock
// of their own. Two sizes, so that opens both take kept buffers and free
// kept buffers of the other size.
void keptBufferRounds(Run *run, int rounds) {
    struct Large {
        Bytes bytes;
        Reported reported;
        std::vector<uint64_t> digests;
    };
    const int sides[2][2] = {{512, 512}, {640, 480}};
    const int kFrames = 3;
    Large large[2];
    for (int k = 0; k < 2; ++k) {
        const int w = sides[k][0], h = sides[k][1];
        gifw::GifBuilder b;
        gifw::header(b, w, h, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF});
        Bytes whole(static_cast<size_t>(w * h)), part(static_cast<size_t>(w / 2 * (h / 2)));
        for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>((i / 3 + k) % 8);
        for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<uint8_t>((i / 5 + 2 * k) % 8);
        gifw::image(b, 0, 0, w, h, whole);
        gifw::graphicControl(b, 5, 1);
        gifw::image(b, 3, 5, w / 2, h / 2, part);
        gifw::trailer(b);
        Large &l = large[k];
        l.bytes = b.bytes;
        MorvanePelkinHandle handle = api.openByBuffer(l.bytes.data(), static_cast<int32_t>(l.bytes.size()),
                                                      &l.reported.frameCount, &l.reported.delay,
                                                      &l.reported.width, &l.reported.height);
        if (!handle) return fail("a large fixture does not open");
        std::vector<uint32_t> frame;
        for (int i = 0; i < kFrames; ++i) {
            if (!readInto(handle, l.reported, &frame)) fail("a large fixture does not read");
            l.digests.push_back(frameDigest(frame, frame.size() - 1));
        }
        api.close(handle);
    }
    Barrier barrier(run->threads);
    auto worker = [&](int t) {
        barrier.wait();
        std::vector<uint32_t> frame;
        for (int round = 0; round < rounds; ++round) {
            const Large &l = large[(t + round) % 2];
            Reported got;
            MorvanePelkinHandle handle = api.openByBuffer(l.bytes.data(), static_cast<int32_t>(l.bytes.size()),
                                                          &got.frameCount, &got.delay, &got.width, &got.height);
            if (!handle || !(got == l.reported)) {
                fail("an open of a large canvas failed or reported otherwise");
                if (handle) api.close(handle);
                continue;
            }
            for (int i = 0; i < kFrames; ++i)
                if (!readInto(handle, l.reported, &frame) || frameDigest(frame, frame.size() - 1) != l.digests[i])
                    fail("a large canvas read on many threads at once gave another frame");
            api.close(handle);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; ++t) threads.emplace_back(worker, t);
    for (std::thread &thread : threads) thread.join();
}

// ---------------------------------------------------------------- a load held

#if defined(PELKIN_STRESS_HOLDS_LOADS)
// Set while the allocation of a file's bytes is held (counting_allocator.h
// holds it: the library's every allocation passes there), until
// loadHeldUntil opens by name on other threads have begun and ended while
// it waits, or half a minute has gone by.
std::atomic<bool> loadHeld{false};
std::atomic<int> opensWhileHeld{0};
int loadHeldUntil = 0;
std::mutex holdLock;
std::condition_variable holdWoken;

void holdTheLoad() {
    loadHeld.store(true);
    std::unique_lock<std::mutex> hold(holdLock);
    holdWoken.wait_for(hold, std::chrono::seconds(30), [] { return opensWhileHeld.load() >= loadHeldUntil; });
    loadHeld.store(false);
}

// One thread opens a large file by name while the others open and close
// small ones by name: a miss on a name of their own, a hit on a name the
// main thread holds. The large open is held inside its load, at the
// allocation of the file's bytes, until the others have finished enough
// opens; had it taken the file table's lock for its load, none of theirs
// could finish and the count would stay at 0.
void opensDuringALoad(Run *run) {
    Bytes big(48u << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    gifw::GifBuilder header;
    gifw::header(header, 320, 200, {0x000000, 0xFFFFFF});
    std::copy(header.bytes.begin(), header.bytes.end(), big.begin());
    const std::string bigName = run->dir.write("large.gif", big);

    const Fixture &held = run->shared[2];
    Script heldScript{&held, Way::SharedName, {}};
    Live holder;
    if (!openLive(&heldScript, &holder)) return;

    const int smallThreads = std::max(1, run->threads - 1);
    loadHeldUntil = 8 * smallThreads;
    opensWhileHeld.store(0);
    std::atomic<bool> stop{false};
    auto small = [&](int t) {
        const Fixture *names[2] = {&run->own[static_cast<size_t>(t)], &held};
        for (int i = 0; !stop.load(); ++i) {
            const bool heldBefore = loadHeld.load();
            Script script{names[i % 2], Way::OwnName, {}};
            Live live;
            if (!openLive(&script, &live)) return;
            api.close(live.handle);
            if (heldBefore && loadHeld.load() && opensWhileHeld.fetch_add(1) + 1 == loadHeldUntil) {
                std::lock_guard<std::mutex> hold(holdLock);
                holdWoken.notify_all();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < smallThreads; ++t) threads.emplace_back(small, t);

    counting_allocator::holdRequestsOf(big.size() + 1, holdTheLoad);
    const uint8_t *data = nullptr;
    int32_t size = 0;
    Reported got;
    MorvanePelkinHandle handle =
        api.openByFileName(&data, &size, bigName.c_str(), &got.frameCount, &got.delay, &got.width, &got.height);
    counting_allocator::holdRequestsOf(0, nullptr);
    if (!handle || size != static_cast<int32_t>(big.size()) || !std::equal(big.begin(), big.end(), data))
        fail("a large file did not open by name with its bytes");
    stop.store(true);
    for (std::thread &thread : threads) thread.join();
    if (handle) api.close(handle);
    api.close(holder.handle);
    const int finished = opensWhileHeld.load();
    std::printf("thread stress: %d opens by name finished on other threads while a load of 48 MiB was held "
                "(%d needed)\n", finished, loadHeldUntil);
    if (finished < loadHeldUntil) fail("opens by name waited for another thread's load");
}
#endif

// The header's limit on handles opened by name at once.
const int kNameLimit = 1024;
#if !defined(PELKIN_STRESS_THROUGH_DLL)
static_assert(kNameLimit == pelkin::kMaxBindings, "the table has a slot per handle opened by name");
#endif

// The table all but full: every thread at once tries two opens by name, and
// exactly as many succeed as there were slots left, none past the end.
void lastSlotsRace(Run *run) {
    const int slotsLeft = run->threads;
    const Fixture &f = run->shared[1];
    std::vector<MorvanePelkinHandle> holders;
    for (int i = 0; i < kNameLimit - slotsLeft; ++i) {
        Script script{&f, Way::SharedName, {}};
        Live live;
        if (!openLive(&script, &live)) return;
        holders.push_back(live.handle);
    }
    Barrier barrier(run->threads);
    std::vector<std::vector<MorvanePelkinHandle>> opened(static_cast<size_t>(run->threads));
    auto racer = [&](int t) {
        barrier.wait();
        const Fixture *names[2] = {&f, &run->shared[2]};
        for (const Fixture *name : names) {
            const uint8_t *data = nullptr;
            int32_t size = 0;
            Reported got;
            MorvanePelkinHandle handle = api.openByFileName(&data, &size, name->name.c_str(), &got.frameCount,
                                                            &got.delay, &got.width, &got.height);
            if (handle) opened[t].push_back(handle);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; ++t) threads.emplace_back(racer, t);
    for (std::thread &thread : threads) thread.join();
    size_t won = 0;
    for (const auto &handles : opened) won += handles.size();
    if (won != static_cast<size_t>(slotsLeft))
        fail(std::to_string(won) + " opens took the last " + std::to_string(slotsLeft) + " slots");
#if !defined(PELKIN_STRESS_THROUGH_DLL)
    if (pelkin::fileCache.bindingCount != kNameLimit) fail("the full table does not hold one binding per slot");
#endif
    for (const auto &handles : opened)
        for (MorvanePelkinHandle handle : handles) api.close(handle);
    for (MorvanePelkinHandle handle : holders) api.close(handle);
}

// Standard playback on every thread at once: animations with every
// disposal, opened by buffer and by file name, with and without the
// keep-buffer option, read and seeked at random; every frame must be the
// one sequential play on one thread delivered at that index.
void playbackRounds(Run *run, int rounds) {
    struct Played {
        Bytes bytes;
        std::string name;
        int32_t width = 0, height = 0;
        std::vector<uint64_t> digests;
    };
    std::vector<Played> played(6);
    for (size_t k = 0; k < played.size(); ++k) {
        const int w = 9 + static_cast<int>(k), h = 7 + static_cast<int>(k % 3), frames = 5 + static_cast<int>(k);
        gifw::GifBuilder b;
        gifw::header(b, w, h, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
        for (int f = 0; f < frames; ++f) {
            const int left = f == 0 ? 0 : (f * 3 + static_cast<int>(k)) % w, top = f == 0 ? 0 : f % h;
            const int fw = f == 0 ? w : 1 + (f * 5) % w, fh = f == 0 ? h : 1 + (f * 3) % h;
            Bytes indices(static_cast<size_t>(fw * fh));
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 2 + f + k) % 4);
            gifw::graphicControl(b, f, f % 2 ? 1 : -1, f % 4);
            gifw::image(b, left, top, fw, fh, indices);
        }
        gifw::trailer(b);
        Played &p = played[k];
        p.bytes = b.bytes;
        p.name = run->dir.write("playback-" + std::to_string(k) + ".gif", p.bytes);
        MorvanePelkinAnimationInfo info{};
        info.size = sizeof info;
        MorvanePelkinAnimation a = api.openAnimation(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), nullptr,
                                                     &info, nullptr);
        if (!a) return fail("a playback fixture does not open");
        p.width = info.width;
        p.height = info.height;
        std::vector<uint32_t> frame(static_cast<size_t>(info.width * info.height));
        while (api.readAnimationFrame(a, frame.data(), nullptr)) p.digests.push_back(frameDigest(frame, frame.size()));
        api.closeAnimation(a);
        if (static_cast<int32_t>(p.digests.size()) != info.frameCount) fail("a playback fixture plays short");
    }
    Barrier barrier(run->threads);
    auto worker = [&](int t) {
        std::mt19937 rng(run->seed + 1000u + static_cast<uint32_t>(t));
        barrier.wait();
        for (int round = 0; round < rounds; ++round) {
            const Played &p = played[static_cast<size_t>(t + round) % played.size()];
            MorvanePelkinAnimationInfo info{};
            info.size = sizeof info;
            MorvanePelkinAnimationOptions options = {sizeof options, (round & 1) ? PELKIN_KEEP_FRAME_BUFFER : 0u, 0};
            MorvanePelkinAnimation a =
                (round & 2) ? api.openAnimationFile(p.name.c_str(), &options, &info, nullptr)
                            : api.openAnimation(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), &options, &info,
                                                nullptr);
            if (!a || info.width != p.width || info.height != p.height) {
                fail("a playback open on many threads failed or reported otherwise");
                if (a) api.closeAnimation(a);
                continue;
            }
            std::vector<uint32_t> frame(static_cast<size_t>(p.width * p.height));
            for (int step = 0; step < 24; ++step) {
                if (rng() % 4 == 0)
                    api.seekAnimation(a, static_cast<int32_t>(rng() % p.digests.size()));
                MorvanePelkinFrameInfo got{};
                got.size = sizeof got;
                if (!api.readAnimationFrame(a, frame.data(), &got)) {
                    api.seekAnimation(a, 0);
                    continue;
                }
                if (frameDigest(frame, frame.size()) != p.digests[static_cast<size_t>(got.index)])
                    fail("a playback frame read on many threads at once differs from sequential play");
            }
            api.closeAnimation(a);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; ++t) threads.emplace_back(worker, t);
    for (std::thread &thread : threads) thread.join();
}

bool loadApi() {
#if defined(PELKIN_STRESS_THROUGH_DLL)
    static pelkin_dll::Library dll;
    std::string why;
    if (!pelkin_dll::load("pelkin.dll", &dll, &why)) {
        std::fprintf(stderr, "thread stress: %s\n", why.c_str());
        return false;
    }
    api = Api{dll.openByBuffer, dll.openByFileName, dll.readFrame, dll.setPositon, dll.getPositon, dll.close,
              dll.openAnimation, dll.openAnimationFile, dll.readAnimationFrame, dll.seekAnimation,
              dll.closeAnimation};
#else
    api = Api{&MorvanePelkinOpenByBuffer,  &MorvanePelkinOpenByFileName,    &MorvanePelkinReadFrame,
              &MorvanePelkinSetPositon,    &MorvanePelkinGetPositon,        &MorvanePelkinClose,
              &MorvanePelkinOpenAnimation, &MorvanePelkinOpenAnimationFile, &MorvanePelkinReadAnimationFrame,
              &MorvanePelkinSeekAnimation, &MorvanePelkinCloseAnimation};
#endif
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (!loadApi()) return 1;
    Run run;
    if (argc > 1) run.threads = std::max(2, std::atoi(argv[1]));
    if (argc > 2) run.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::printf("thread stress: %d threads, seed %u\n", run.threads, run.seed);
    prepare(&run);

    runWorkers(&run, 0, kScriptsPerThread / 2, false);
    checkOpenHandles(run);
    runWorkers(&run, kScriptsPerThread / 2, kScriptsPerThread, true);
    checkAllClosed(&run, 99);
    sameNameRounds(&run, kSameNameRounds);
    checkAllClosed(&run, 98);
    lastSlotsRace(&run);
    checkAllClosed(&run, 97);
    keptBufferRounds(&run, kKeptBufferRounds);
#if defined(PELKIN_STRESS_HOLDS_LOADS)
    opensDuringALoad(&run);
    checkAllClosed(&run, 96);
#endif
    playbackRounds(&run, kPlaybackRounds);

    const int failed = failures.load();
    if (failed) {
        std::printf("thread stress: %d check(s) failed\n", failed);
        return 1;
    }
    std::printf("thread stress: passed\n");
    return 0;
}
