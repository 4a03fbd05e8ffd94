// cache_timing - single-threaded cost of what the file cache's lock touches,
// to compare builds: an open by file name and its close (a miss, which reads
// the file, and a hit on a name another handle holds), and for scale the
// decode of every frame of the same GIF. Not a test: it prints the median
// of several runs of each, in microseconds per operation.
//
// With a thread count it also times misses from that many threads at once,
// each on a name of its own. With a size in MiB as well, it times hits on
// this thread while another thread opens and closes a file of that size by
// name, again and again: the longest and the median open + close show
// whether they wait for its loads.
//
//   pelkin_cache_timing [runs [threads [MiB]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gif_writer.h"
#include "pelkin.h"
#include "temp_files.h"

namespace {

// 160 x 120, ten full-canvas frames of a pattern that LZW cannot squeeze
// much: about the size of a thumbnail animation.
gifw::Bytes timingGif() {
    const int w = 160, h = 120;
    gifw::Palette palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010101u ^ (i << 16));
    std::vector<gifw::Bytes> frames;
    uint32_t state = 12345;
    for (int f = 0; f < 10; ++f) {
        gifw::Bytes indices(static_cast<size_t>(w * h));
        for (uint8_t &index : indices) {
            state = state * 1103515245u + 12345u;
            index = static_cast<uint8_t>((state >> 16) % 64);
        }
        frames.push_back(indices);
    }
    return gifw::simpleGif(w, h, palette, frames, 4);
}

template <typename Work>
double medianMicroseconds(int runs, int count, Work work) {
    std::vector<double> each;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) work();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        each.push_back(took.count() / count);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

MorvanePelkinHandle openName(const std::string &name, int32_t *width, int32_t *height, int32_t *frames) {
    const uint8_t *data = nullptr;
    int32_t size = 0, delay = 0;
    MorvanePelkinHandle handle = MorvanePelkinOpenByFileName(&data, &size, name.c_str(), frames, &delay, width, height);
    if (!handle) {
        std::fprintf(stderr, "cache_timing: %s does not open\n", name.c_str());
        std::exit(1);
    }
    return handle;
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    temp_files::TempDir dir;
    const gifw::Bytes gif = timingGif();
    const std::string name = dir.write("timing.gif", gif);
    int32_t width = 0, height = 0, frames = 0;

    const double miss = medianMicroseconds(runs, 2000, [&] {
        MorvanePelkinClose(openName(name, &width, &height, &frames));
    });
    MorvanePelkinHandle holder = openName(name, &width, &height, &frames);
    const double hit = medianMicroseconds(runs, 20000, [&] {
        MorvanePelkinClose(openName(name, &width, &height, &frames));
    });
    std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    const double decode = medianMicroseconds(runs, 20, [&] {
        MorvanePelkinSetPositon(holder, 0);
        for (int32_t f = 0; f < frames; ++f) MorvanePelkinReadFrame(holder, frame.data());
    });
    MorvanePelkinClose(holder);

    std::printf("GIF of %zu bytes, %d x %d, %d frames; median of %d runs\n", gif.size(), width, height, frames, runs);
    std::printf("open by name + close, miss (reads the file): %8.2f us\n", miss);
    std::printf("open by name + close, hit:                    %8.2f us\n", hit);
    std::printf("decode of all %d frames:                      %8.2f us\n", frames, decode);

    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;
    if (threads > 0) {
        std::vector<std::string> names;
        for (int t = 0; t < threads; ++t) names.push_back(dir.write("timing" + std::to_string(t) + ".gif", gif));
        std::printf("%d threads at once, each on a name of its own, per open + close:\n", threads);
        for (const bool hits : {false, true}) {
            const int count = hits ? 5000 : 1000;
            const double wall = medianMicroseconds(runs, 1, [&] {
                std::vector<std::thread> workers;
                for (int t = 0; t < threads; ++t)
                    workers.emplace_back([&, t] {
                        int32_t w = 0, h = 0, n = 0;
                        MorvanePelkinHandle own = hits ? openName(names[t], &w, &h, &n) : nullptr;
                        for (int i = 0; i < count; ++i) MorvanePelkinClose(openName(names[t], &w, &h, &n));
                        MorvanePelkinClose(own);
                    });
                for (std::thread &worker : workers) worker.join();
            });
            std::printf("  %s: %8.2f us in each thread, one per %.2f us in all\n", hits ? "hit " : "miss",
                        wall / count, wall / count / threads);
        }
    }

    const int mebibytes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
    if (mebibytes > 0) {
        gifw::Bytes large(static_cast<size_t>(mebibytes) << 20, 0);
        std::copy(gif.begin(), gif.end(), large.begin());
        const std::string largeName = dir.write("large.gif", large);
        large = gifw::Bytes();
        std::atomic<bool> stop{false};
        std::atomic<int> loads{0};
        std::thread loader([&] {
            int32_t w = 0, h = 0, n = 0;
            while (!stop.load()) {
                MorvanePelkinClose(openName(largeName, &w, &h, &n));
                loads.fetch_add(1);
            }
        });
        MorvanePelkinHandle own = openName(name, &width, &height, &frames);
        while (loads.load() == 0) std::this_thread::yield();
        std::vector<double> each;
        while (loads.load() < 2 * runs) {
            const auto start = std::chrono::steady_clock::now();
            MorvanePelkinClose(openName(name, &width, &height, &frames));
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            each.push_back(took.count());
        }
        stop.store(true);
        loader.join();
        MorvanePelkinClose(own);
        std::sort(each.begin(), each.end());
        std::printf("open by name + close, hit, while another thread loads %d MiB (%d loads, %zu opens): "
                    "median %.2f us, longest %.2f us\n",
                    mebibytes, loads.load(), each.size(), each[each.size() / 2], each.back());
    }
    return 0;
}
