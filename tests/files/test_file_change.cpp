// A file that changes while an open by name loads it, between the size the
// loader takes and its read, as another process may change it: it yields
// the bytes of the size first taken, never more, and the size the open
// reports is that of the bytes the read delivered, never the file's.
//
// read(2) is wrapped for this program (-Wl,--wrap=read): a test sets a hook
// that runs once, just before the next read, which is the loader's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "gif_writer.h"
#include "interface/file_cache.h"
#include "pelkin.h"
#include "temp_files.h"

extern "C" ssize_t __real_read(int fd, void *buffer, size_t count);

namespace {
std::function<void()> gBeforeNextRead;
}  // namespace

extern "C" ssize_t __wrap_read(int fd, void *buffer, size_t count) {
    if (gBeforeNextRead) {
        const std::function<void()> hook = std::move(gBeforeNextRead);
        gBeforeNextRead = nullptr;
        hook();
    }
    return __real_read(fd, buffer, count);
}

namespace {

using gifw::Bytes;

// Two images, so that a cut inside the second still leaves a GIF.
Bytes twoImages() {
    gifw::GifBuilder b;
    gifw::header(b, 4, 4, gifw::Palette{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00});
    gifw::image(b, 0, 0, 4, 4, Bytes(16, 1));
    gifw::image(b, 0, 0, 4, 4, Bytes(16, 2));
    gifw::trailer(b);
    return b.bytes;
}

struct Loaded {
    MorvanePelkinHandle handle = nullptr;
    Bytes bytes;  // what the open hands back as the file's bytes
    int32_t frames = -1;
};

Loaded openByName(const std::string &path) {
    Loaded out;
    const uint8_t *data = nullptr;
    int32_t size = -1, delay = 0, width = 0, height = 0;
    out.handle = MorvanePelkinOpenByFileName(&data, &size, path.c_str(), &out.frames, &delay, &width, &height);
    if (out.handle && data && size >= 0) out.bytes.assign(data, data + size);
    return out;
}

TEST(FileChange, AFileThatGrowsWhileItIsLoadedYieldsTheBytesOfTheSizeFirstTaken) {
    temp_files::TempDir dir;
    const Bytes gif = twoImages();
    const std::string path = dir.write("grows.gif", gif);
    gBeforeNextRead = [&] {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << std::string(64, '\x21');
    };
    const Loaded loaded = openByName(path);
    EXPECT_FALSE(gBeforeNextRead) << "the loader never read";
    ASSERT_NE(loaded.handle, nullptr);
    ASSERT_EQ(std::filesystem::file_size(path), gif.size() + 64) << "the file did not grow";
    EXPECT_EQ(loaded.bytes, gif);
    EXPECT_EQ(loaded.frames, 2);
    MorvanePelkinClose(loaded.handle);
}

TEST(FileChange, AFileCutWhileItIsLoadedReportsTheBytesDeliveredAsItsSize) {
    temp_files::TempDir dir;
    const Bytes gif = twoImages();
    const std::string path = dir.write("shrinks.gif", gif);
    // Into the second image's data: the first image and the second's
    // descriptor stay.
    const size_t kept = gif.size() - 6;
    gBeforeNextRead = [&] { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept)), 0); };
    const Loaded loaded = openByName(path);
    EXPECT_FALSE(gBeforeNextRead) << "the loader never read";
    ASSERT_NE(loaded.handle, nullptr);
    EXPECT_EQ(loaded.bytes, Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(kept)));
    EXPECT_EQ(loaded.frames, 2);
    // A second open of the name shares that copy, size and all.
    const Loaded again = openByName(path);
    ASSERT_NE(again.handle, nullptr);
    EXPECT_EQ(again.bytes.size(), kept);
    MorvanePelkinClose(again.handle);
    MorvanePelkinClose(loaded.handle);
    EXPECT_EQ(pelkin::fileCache.bindingCount, 0);
}

}  // namespace
