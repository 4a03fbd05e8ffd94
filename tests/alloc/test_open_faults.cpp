// Every allocation an open makes is made to fail in turn: by buffer, and by
// file name on a cache miss and on a hit. Each failure must give 0, leave
// the out-parameters and the file cache as they were, close the file and
// leave no block allocated. Allocation N + 1 past the last one an open
// makes must not exist, so the loops reach every allocation there is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_fixtures.h"
#include "counting_allocator.h"
#include "interface/file_cache.h"
#include "pelkin.h"
#include "temp_files.h"

namespace {

using counting_allocator::Stats;

const int32_t kPoison = 0x5A5A5A5A;

struct Outputs {
    const uint8_t *data = reinterpret_cast<const uint8_t *>(&kPoison);
    int32_t size = kPoison, frameCount = kPoison, delay = kPoison, width = kPoison, height = kPoison;
    bool framePartUntouched() const {
        return frameCount == kPoison && delay == kPoison && width == kPoison && height == kPoison;
    }
};

// The cache as a value, to compare before and after a failed open.
struct CacheImage {
    int32_t bindingCount;
    std::vector<pelkin::Binding> bindings;
    std::vector<pelkin::CacheEntry> entries;
    bool operator==(const CacheImage &other) const {
        if (bindingCount != other.bindingCount || bindings.size() != other.bindings.size()) return false;
        for (size_t i = 0; i < bindings.size(); ++i) {
            const pelkin::Binding &a = bindings[i], &b = other.bindings[i];
            const pelkin::CacheEntry &ea = entries[i], &eb = other.entries[i];
            if (a.decoder != b.decoder || a.entry != b.entry) return false;
            if (a.entry && (ea.fileName != eb.fileName || ea.data != eb.data || ea.size != eb.size ||
                            ea.refCount != eb.refCount))
                return false;
        }
        return true;
    }
};

CacheImage snapshot() {
    CacheImage image;
    image.bindingCount = pelkin::fileCache.bindingCount;
    for (const pelkin::Binding &binding : pelkin::fileCache.bindings) {
        image.bindings.push_back(binding);
        image.entries.push_back(binding.entry ? *binding.entry : pelkin::CacheEntry{});
    }
    return image;
}

enum class Way { Buffer, FileMiss, FileHit };

struct Case {
    const char *name;
    Way way;
    int64_t allocations;  // what a successful open of this kind makes
};

// record, ByteSource, indexBuffer, previousCanvas, global table; a miss
// adds the file's bytes, the copy of its name and the cache entry.
const Case kCases[] = {
    {"buffer", Way::Buffer, 5},
    {"file name, miss", Way::FileMiss, 8},
    {"file name, hit", Way::FileHit, 5},
};

class OpenFaults : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        bytes = alloc_fixtures::stream();
        path = dir.write("anim.gif", bytes);
        // A handle on another file is open throughout, so that "the cache
        // is unchanged" covers a cache that is not empty.
        bystanderPath = dir.write("other.gif", gifw::simpleGif(2, 2, {0, 0xFFFFFF}, {gifw::Bytes{0, 1, 1, 0}}));
        bystander = openByName(bystanderPath, outputs);
        ASSERT_NE(bystander, nullptr);
        if (GetParam().way == Way::FileHit) {
            first = openByName(path, outputs);
            ASSERT_NE(first, nullptr);
        }
    }
    void TearDown() override {
        MorvanePelkinClose(first);
        MorvanePelkinClose(bystander);
        EXPECT_EQ(pelkin::fileCache.bindingCount, 0);
    }

    static MorvanePelkinHandle openByName(const std::string &name, Outputs &out) {
        return MorvanePelkinOpenByFileName(&out.data, &out.size, name.c_str(), &out.frameCount, &out.delay,
                                           &out.width, &out.height);
    }
    MorvanePelkinHandle open(Outputs &out) {
        if (GetParam().way == Way::Buffer)
            return MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &out.frameCount,
                                             &out.delay, &out.width, &out.height);
        return openByName(path, out);
    }

    temp_files::TempDir dir;
    gifw::Bytes bytes;
    std::string path, bystanderPath;
    Outputs outputs;
    MorvanePelkinHandle bystander = nullptr;
    MorvanePelkinHandle first = nullptr;
};

TEST_P(OpenFaults, EveryAllocationOfAnOpenCanFailCleanly) {
    const Case &c = GetParam();
    const CacheImage before = snapshot();
    const int filesBefore = temp_files::openFileCount();

    for (int64_t failAt = 1; failAt <= c.allocations; ++failAt) {
        SCOPED_TRACE(testing::Message() << c.name << ", allocation " << failAt << " fails");
        Outputs out;
        MorvanePelkinHandle handle = nullptr;
        Stats stats = counting_allocator::measure([&] { handle = open(out); }, failAt);
        EXPECT_EQ(handle, nullptr);
        MorvanePelkinClose(handle);
        EXPECT_EQ(stats.failed, 1);
        EXPECT_EQ(stats.allocations, failAt) << "the open went on allocating after a failure";
        EXPECT_EQ(counting_allocator::liveBlocks(), 0) << counting_allocator::liveBytes() << " bytes left behind";
        EXPECT_TRUE(out.framePartUntouched());
        if (c.way == Way::Buffer) {
            EXPECT_EQ(out.size, kPoison);
        }
        EXPECT_TRUE(snapshot() == before) << "a failed open changed the file cache";
        if (temp_files::canCountOpenFiles()) {
            EXPECT_EQ(temp_files::openFileCount(), filesBefore) << "a failed open left the file open";
        }
    }

    // One past the last allocation: nothing fails, the open works, and it
    // made exactly the allocations the loop went through.
    Outputs out;
    MorvanePelkinHandle handle = nullptr;
    Stats stats = counting_allocator::measure([&] { handle = open(out); }, c.allocations + 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(stats.failed, 0);
    EXPECT_EQ(stats.allocations, c.allocations);
    EXPECT_EQ(out.frameCount, alloc_fixtures::kFrames);
    EXPECT_EQ(out.width, alloc_fixtures::kWidth);
    EXPECT_EQ(out.height, alloc_fixtures::kHeight);
    pelkin_test::GuardedFrame frame = alloc_fixtures::guardedFrame();
    EXPECT_EQ(MorvanePelkinReadFrame(handle, frame.data()), 1);
    EXPECT_EQ(alloc_fixtures::canvasOf(frame), alloc_fixtures::expectedFrame(0));
    if (c.way != Way::Buffer) {
        EXPECT_EQ(out.size, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(std::memcmp(out.data, bytes.data(), bytes.size()), 0);
    }
    if (temp_files::canCountOpenFiles()) {
        EXPECT_EQ(temp_files::openFileCount(), filesBefore) << "the file stayed open after the open";
    }
    MorvanePelkinClose(handle);
    EXPECT_EQ(counting_allocator::liveBlocks(), 0);
    EXPECT_TRUE(snapshot() == before);
}

INSTANTIATE_TEST_SUITE_P(Opens, OpenFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &instance) {
                             switch (instance.param.way) {
                                 case Way::Buffer: return std::string("Buffer");
                                 case Way::FileMiss: return std::string("FileNameMiss");
                                 default: return std::string("FileNameHit");
                             }
                         });

}  // namespace
