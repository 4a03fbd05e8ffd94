// A Graphic Control Extension cut off by the end of the data before its
// transparent index: the flag is read, the missing index reads as -1, and
// -1 matches no index. With no image after it, the next read draws the
// placed image decoded last again, now with that transparency: every pixel
// of it drawn, those of the index that was transparent before included.
#include <gtest/gtest.h>

#include <cstdint>

#include "decode_helpers.h"
#include "gif_writer.h"

namespace {

using pelkin_test::Bytes;
using pelkin_test::Pixels;

TEST(CutGraphicControl, AMissingTransparentIndexMatchesNoIndex) {
    const gifw::Palette palette = pelkin_test::distinctPalette(256);
    gifw::GifBuilder b;
    gifw::header(b, 4, 2, palette);
    gifw::image(b, 0, 0, 4, 2, Bytes(8, 7));
    // Placed at column 2, index 255 transparent: 255 shows the 7 under it.
    gifw::graphicControl(b, 0, 255);
    gifw::image(b, 2, 0, 2, 2, {0, 255, 255, 0});
    // 21 F9 04, the packed byte with the transparent flag, the delay; the
    // data ends before the index and the terminator.
    gifw::raw(b, {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00});
    pelkin_test::OpenedGif gif(b.bytes);
    ASSERT_TRUE(gif.ok());
    const uint32_t c0 = pelkin_test::pixelOf(palette[0]), c7 = pelkin_test::pixelOf(palette[7]),
                   c255 = pelkin_test::pixelOf(palette[255]);
    gif.read();
    ASSERT_EQ(gif.read(), Pixels({c7, c7, c0, c7, c7, c7, c7, c0}));
    // Neither the old index 255 nor -1 taken as a byte (255) leaves a pixel
    // of the image undrawn.
    EXPECT_EQ(gif.read(), Pixels({c7, c7, c0, c255, c7, c7, c255, c0}));
    EXPECT_EQ(gif.decoder()->transparentEnabled, 1);
    EXPECT_EQ(gif.decoder()->transparentIndex, -1);
}

}  // namespace
