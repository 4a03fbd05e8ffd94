#include "dll_fixture.h"

namespace pelkin_dll {

gifw::Bytes threeFrameGif() {
    gifw::GifBuilder b;
    gifw::header(b, kWidth, kHeight, kColours);
    for (size_t k = 0; k < kColours.size(); ++k) {
        gifw::graphicControl(b, kDelayCs);
        gifw::image(b, 0, 0, kWidth, kHeight, gifw::Bytes(kWidth * kHeight, static_cast<uint8_t>(k)));
    }
    gifw::trailer(b);
    return b.bytes;
}

std::vector<uint32_t> solidFrame(uint32_t rgb) {
    return std::vector<uint32_t>(kWidth * kHeight, rgb & 0xFFFFFFu);
}

void DllTest::SetUp() {
    std::string why;
    // A bare name, as a player loads it: the copy beside the program.
    ASSERT_TRUE(load("pelkin.dll", &dll, &why)) << why;
}

void DllTest::TearDown() {
    if (dll.module) {
        EXPECT_TRUE(unload(&dll)) << "FreeLibrary failed";
    }
}

}  // namespace pelkin_dll
