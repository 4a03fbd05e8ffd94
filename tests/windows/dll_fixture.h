// dll_fixture.h - a test that runs with pelkin.dll loaded from the folder of
// the test program and freed again afterwards, and the GIF it plays.
#ifndef PELKIN_TESTS_WINDOWS_DLL_FIXTURE_H
#define PELKIN_TESTS_WINDOWS_DLL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "pelkin_dll.h"

namespace pelkin_dll {

// Canvas of the test GIF; even, so that the reported size is the same.
constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kDelayCs = 7;  // reported as 70 ms
// Frame k is a full-canvas image of colour kColours[k]. An image at the
// origin replaces the whole canvas, so every pixel of frame k shows it.
inline const gifw::Palette kColours = {0x102030, 0x405060, 0xA0B0C0};

// The test GIF: three frames, each with its graphic control extension.
gifw::Bytes threeFrameGif();

// The canvas as a frame read shows colour k: every pixel 0x00RRGGBB.
std::vector<uint32_t> solidFrame(uint32_t rgb);

class DllTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Library dll;
};

}  // namespace pelkin_dll

#endif
