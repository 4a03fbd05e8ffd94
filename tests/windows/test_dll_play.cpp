// Playing through the DLL: a GIF from the player's buffer and by file name,
// frame by frame, seeking, the counter and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "dll_fixture.h"
#include "guarded_frame.h"
#include "temp_files.h"

namespace pelkin_dll {
namespace {

const int32_t kSentinel = 0x5EED5EED;

// What an open reports, pre-set so that a write on a failed open shows.
struct Opened {
    MorvanePelkinHandle handle = nullptr;
    const uint8_t *data = reinterpret_cast<const uint8_t *>(&kSentinel);
    int32_t size = kSentinel;
    int32_t frames = kSentinel;
    int32_t delay = kSentinel;
    int32_t width = kSentinel;
    int32_t height = kSentinel;

    bool untouched() const {
        return data == reinterpret_cast<const uint8_t *>(&kSentinel) && size == kSentinel &&
               frames == kSentinel && delay == kSentinel && width == kSentinel && height == kSentinel;
    }
    gifw::Bytes bytes() const { return gifw::Bytes(data, data + size); }
};

class DllPlayTest : public DllTest {
protected:
    Opened openBuffer(const gifw::Bytes &gif) {
        Opened o;
        o.handle = dll.openByBuffer(gif.data(), static_cast<int32_t>(gif.size()), &o.frames, &o.delay,
                                    &o.width, &o.height);
        return o;
    }
    Opened openName(const std::string &name) {
        Opened o;
        o.handle = dll.openByFileName(&o.data, &o.size, name.c_str(), &o.frames, &o.delay, &o.width, &o.height);
        return o;
    }
    // One read into a guarded frame buffer.
    std::vector<uint32_t> read(MorvanePelkinHandle handle) {
        pelkin_test::GuardedFrame buffer(kWidth * kHeight);
        EXPECT_EQ(dll.readFrame(handle, buffer.data()), 1);
        EXPECT_TRUE(buffer.guardsIntact()) << "written outside the canvas";
        return buffer.pixels();
    }
    void expectFrame(MorvanePelkinHandle handle, size_t colour, int32_t counterAfter) {
        EXPECT_EQ(read(handle), solidFrame(kColours[colour])) << "expected frame " << colour;
        EXPECT_EQ(dll.getPositon(handle), counterAfter);
    }
    void expectReported(const Opened &o) {
        EXPECT_EQ(o.frames, 3);
        EXPECT_EQ(o.delay, kDelayCs * 10);
        EXPECT_EQ(o.width, kWidth);
        EXPECT_EQ(o.height, kHeight);
    }

    temp_files::TempDir dir;
};

TEST_F(DllPlayTest, PlaysABufferInPlaceFrameByFrame) {
    const gifw::Bytes gif = threeFrameGif();
    const gifw::Bytes copy = gif;
    Opened o = openBuffer(gif);
    ASSERT_NE(o.handle, nullptr);
    expectReported(o);
    EXPECT_EQ(dll.getPositon(o.handle), 0);
    for (int k = 0; k < 3; ++k) expectFrame(o.handle, k, k + 1);
    // Past the trailer the last image comes again and the counter goes on.
    expectFrame(o.handle, 2, 4);
    dll.close(o.handle);
    EXPECT_EQ(gif, copy) << "the caller's buffer was written";
}

TEST_F(DllPlayTest, SeeksToListedFramesClampedToTheList) {
    struct Case {
        int32_t index;
        int32_t counter;  // after the seek
        size_t colour;    // of the read that follows
    };
    const Case cases[] = {{1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {3, 2, 2}, {99, 2, 2}, {-1, 0, 0}, {-99, 0, 0}};
    const gifw::Bytes gif = threeFrameGif();
    Opened o = openBuffer(gif);
    ASSERT_NE(o.handle, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE("seek to " + std::to_string(c.index));
        dll.setPositon(o.handle, c.index);
        EXPECT_EQ(dll.getPositon(o.handle), c.counter);
        expectFrame(o.handle, c.colour, c.counter + 1);
    }
    dll.close(o.handle);
}

TEST_F(DllPlayTest, NullArgumentsAreRefusedWithoutWrites) {
    const gifw::Bytes gif = threeFrameGif();
    const int32_t size = static_cast<int32_t>(gif.size());
    const std::string name = dir.write("null.gif", gif);
    Opened o;
    EXPECT_EQ(dll.openByBuffer(nullptr, size, &o.frames, &o.delay, &o.width, &o.height), nullptr);
    EXPECT_EQ(dll.openByBuffer(gif.data(), 0, &o.frames, &o.delay, &o.width, &o.height), nullptr);
    EXPECT_EQ(dll.openByBuffer(gif.data(), size, &o.frames, nullptr, &o.width, &o.height), nullptr);
    EXPECT_EQ(dll.openByFileName(&o.data, &o.size, nullptr, &o.frames, &o.delay, &o.width, &o.height), nullptr);
    EXPECT_EQ(dll.openByFileName(nullptr, &o.size, name.c_str(), &o.frames, &o.delay, &o.width, &o.height),
              nullptr);
    EXPECT_TRUE(o.untouched());

    Opened live = openBuffer(gif);
    ASSERT_NE(live.handle, nullptr);
    uint32_t frame[kWidth * kHeight];
    EXPECT_EQ(dll.readFrame(nullptr, frame), 0);
    EXPECT_EQ(dll.readFrame(live.handle, nullptr), 0);
    EXPECT_EQ(dll.getPositon(nullptr), 0);
    dll.setPositon(nullptr, 1);
    dll.close(nullptr);
    // The refused calls left the live handle where it was.
    EXPECT_EQ(dll.getPositon(live.handle), 0);
    expectFrame(live.handle, 0, 1);
    dll.close(live.handle);
}

TEST_F(DllPlayTest, TwoHandlesOnOneFileNameShareOneLoadedCopy) {
    const gifw::Bytes gif = threeFrameGif();
    const std::string name = dir.write("shared.gif", gif);
    Opened first = openName(name);
    ASSERT_NE(first.handle, nullptr);
    Opened second = openName(name);
    ASSERT_NE(second.handle, nullptr);
    expectReported(first);
    expectReported(second);
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.size, static_cast<int32_t>(gif.size()));
    EXPECT_EQ(second.size, first.size);
    EXPECT_EQ(first.bytes(), gif);

    // One copy of the bytes, two read positions.
    expectFrame(first.handle, 0, 1);
    expectFrame(first.handle, 1, 2);
    expectFrame(second.handle, 0, 1);
    dll.setPositon(second.handle, 2);
    expectFrame(second.handle, 2, 3);
    expectFrame(first.handle, 2, 3);

    // The second open did not need the file, nor does the copy once the
    // first handle is gone.
    ASSERT_TRUE(dir.remove("shared.gif"));
    dll.close(first.handle);
    EXPECT_EQ(second.bytes(), gif);
    dll.setPositon(second.handle, 0);
    expectFrame(second.handle, 0, 1);
    dll.close(second.handle);

    // With the last handle the copy went: the name is looked up afresh.
    Opened again = openName(name);
    EXPECT_EQ(again.handle, nullptr) << "the loaded copy outlived its last handle";
    EXPECT_TRUE(again.untouched());
}

TEST_F(DllPlayTest, AMissingOrNonGifFileFailsWithoutWrites) {
    const gifw::Bytes notGif = {'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string names[] = {dir.file("absent.gif"), dir.write("empty.gif", {}),
                                 dir.write("other.gif", notGif), dir.makeDirectory("folder.gif")};
    for (const std::string &name : names) {
        Opened o = openName(name);
        EXPECT_EQ(o.handle, nullptr) << name;
        EXPECT_TRUE(o.untouched()) << name;
        if (o.handle) dll.close(o.handle);
    }
}

// Windows finds a file under any letter case, but the cache compares names
// exactly: the same file opened under two spellings is loaded twice.
TEST_F(DllPlayTest, AnotherLetterCaseOpensTheFileAsAnotherName) {
    const gifw::Bytes gif = threeFrameGif();
    const std::string name = dir.write("case.gif", gif);
    std::string upper = name;
    const size_t cut = upper.find_last_of("\\/") + 1;
    std::transform(upper.begin() + cut, upper.end(), upper.begin() + cut,
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, name);
    Opened lower = openName(name);
    ASSERT_NE(lower.handle, nullptr);
    Opened other = openName(upper);
    ASSERT_NE(other.handle, nullptr) << "Windows file names are not case-sensitive: " << upper;
    EXPECT_NE(other.data, lower.data) << "a name in another case was taken for the cached one";
    EXPECT_EQ(other.bytes(), gif);
    dll.close(lower.handle);
    dll.close(other.handle);
}

}  // namespace
}  // namespace pelkin_dll
