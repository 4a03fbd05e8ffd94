// Standard playback through the DLL: an animation with every disposal
// played from the player's buffer and by a UTF-8 file name outside the
// process's code page (the wide-character path), seeks, the keep-buffer
// mode and the error texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dll_fixture.h"
#include "temp_files.h"

namespace pelkin_dll {
namespace {

// Pixels here carry alpha in the top byte: 0xFF is opaque, and a cleared pixel is 0. solidFrame's
// 0x00RRGGBB values would not match.
const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu;

// 3 x 1: red everywhere; green over the middle, restored to previous;
// blue at the right, cleared to transparent; green at the left.
gifw::Bytes disposals() {
    gifw::GifBuilder b;
    gifw::header(b, 3, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    gifw::netscapeLoop(b, 2);
    // The delays run 4, 5, 6, 7 hundredths, one step per frame, which is what lets playAll expect
    // 40 + 10 * i ms.
    gifw::graphicControl(b, 4);
    gifw::image(b, 0, 0, 3, 1, {0, 0, 0});
    gifw::graphicControl(b, 5, -1, 3);
    gifw::image(b, 1, 0, 1, 1, {1});
    gifw::graphicControl(b, 6, -1, 2);
    gifw::image(b, 2, 0, 1, 1, {2});
    gifw::graphicControl(b, 7);
    gifw::image(b, 0, 0, 1, 1, {1});
    gifw::trailer(b);
    return b.bytes;
}

// Frame 1 puts G in the middle, and its disposal brings R back. Frame 2 puts B at the right, and
// its disposal clears that pixel to 0. Frame 3 then draws G at the left, giving {G, R, 0}.
const std::vector<std::vector<uint32_t>> kExpected = {{R, R, R}, {R, G, R}, {R, R, B}, {G, R, 0}};

class DllPlaybackTest : public DllTest {
protected:
    // Needs a freshly opened animation, as the first read must be frame 0. keep only labels
    // failure messages. A failed ASSERT leaves just this helper, so the caller still closes the
    // animation.
    void playAll(MorvanePelkinAnimation a, uint32_t keep) {
        // One buffer serves every read. The filler equals no expected pixel, so one left unwritten
        // by the first read shows up.
        std::vector<uint32_t> pixels(3, 0xDEADBEEFu);
        for (size_t i = 0; i < kExpected.size(); ++i) {
            MorvanePelkinFrameInfo frame{};
            frame.size = sizeof frame;
            ASSERT_EQ(dll.readAnimationFrame(a, pixels.data(), &frame), 1) << i;
            EXPECT_EQ(frame.index, static_cast<int32_t>(i));
            EXPECT_EQ(frame.delayMs, static_cast<int32_t>(40 + 10 * i));
            EXPECT_EQ(pixels, kExpected[i]) << "frame " << i << ", keep " << keep;
        }
        // Unlike readFrame, which repeats the last image, this call returns 0 at the end.
        EXPECT_EQ(dll.readAnimationFrame(a, pixels.data(), nullptr), 0) << "past the last frame";
        // The order covers a seek back from the end, a jump further back, a seek to the frame that
        // is next anyway, and a return to the start. Frames 2 and 3 come out right only if earlier
        // disposals are applied.
        for (int32_t index : {3, 1, 2, 0}) {
            ASSERT_EQ(dll.seekAnimation(a, index), 1);
            ASSERT_EQ(dll.readAnimationFrame(a, pixels.data(), nullptr), 1);
            EXPECT_EQ(pixels, kExpected[static_cast<size_t>(index)]) << "after a seek to " << index;
        }
    }
};

TEST_F(DllPlaybackTest, FromABufferInBothModes) {
    const gifw::Bytes gif = disposals();
    // Both modes are held to the same pixels; the animation is opened anew for each.
    for (uint32_t keep : {0u, static_cast<uint32_t>(PELKIN_KEEP_FRAME_BUFFER)}) {
        MorvanePelkinAnimationInfo info{};
        info.size = sizeof info;
        MorvanePelkinAnimationOptions options = {sizeof options, keep, 0};
        int32_t error = -1;
        MorvanePelkinAnimation a =
            dll.openAnimation(gif.data(), static_cast<int32_t>(gif.size()), &options, &info, &error);
        ASSERT_NE(a, nullptr) << dll.errorText(error);
        EXPECT_EQ(info.width, 3);
        EXPECT_EQ(info.height, 1);
        EXPECT_EQ(info.frameCount, 4);
        EXPECT_EQ(info.loopCount, 2);
        EXPECT_EQ(info.truncated, 0);
        playAll(a, keep);
        dll.closeAnimation(a);
    }
}

TEST_F(DllPlaybackTest, ByAUtf8NameAndErrors) {
    temp_files::TempDir dir;
    const gifw::Bytes gif = disposals();
    // Letters of three scripts: no single code page holds them all.
    const std::filesystem::path path = dir.path() / std::filesystem::u8path(u8"\u00e9t\u00e9-\u732b-\u03c9.gif");
    {
        // Opening by path, not by a narrow string, keeps the name intact whatever the code page.
        // The inner scope closes the stream, so the bytes are on file before the library opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(gif.data()), static_cast<std::streamsize>(gif.size()));
    }
    MorvanePelkinAnimationInfo info{};
    info.size = sizeof info;
    int32_t error = -1;
    MorvanePelkinAnimation a = dll.openAnimationFile(path.u8string().c_str(), nullptr, &info, &error);
    ASSERT_NE(a, nullptr) << dll.errorText(error);
    EXPECT_EQ(error, PELKIN_ERROR_NONE);
    playAll(a, 0);
    dll.closeAnimation(a);

    struct Case {
        std::string name;
        int32_t error;
    };
    // The bytes 0xFF and 0xFE never occur in UTF-8; such a name is expected to be reported as a
    // missing file, with no error code of its own.
    const Case cases[] = {
        {(dir.path() / "missing.gif").u8string(), PELKIN_ERROR_FILE_MISSING},
        {std::filesystem::path(dir.makeDirectory("folder")).u8string(), PELKIN_ERROR_NOT_A_FILE},
        {std::string("\xff\xfe.gif"), PELKIN_ERROR_FILE_MISSING},  // not UTF-8
    };
    for (const Case &c : cases) {
        // Reset so that a call that writes no code is not judged by the previous case's.
        error = -1;
        EXPECT_EQ(dll.openAnimationFile(c.name.c_str(), nullptr, &info, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // Compares the exact wording, so rewording the library's message means changing this line too.
    EXPECT_STREQ(dll.errorText(PELKIN_ERROR_NOT_A_FILE), "not a regular file (a directory, a FIFO or a device)");
}

}  // namespace
}  // namespace pelkin_dll
