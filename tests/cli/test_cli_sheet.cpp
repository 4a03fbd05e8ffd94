// pelkin sheet: the layout, the scaling and the frame numbers, read back
// from the PNG it writes.
#include <gtest/gtest.h>

#include <ostream>

#include "bitmap_font.h"
#include "cli_fixtures.h"
#include "cli_harness.h"
#include "contact_sheet.h"

namespace cli_test {
namespace {

using pelkin_cli::SheetLayout;

// Packs three bytes, red first, into 0x00RRGGBB, the form in which the library's frame words are
// compared below. In a picture 60 wide, pixel (2, 1) starts at (60 + 2) * 3 = 186. Nothing checks
// the range, so callers must stay inside the picture.
uint32_t pixelAt(const RgbPicture &png, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * png.width + x) * 3;
    return static_cast<uint32_t>(png.rgb[at]) << 16 | static_cast<uint32_t>(png.rgb[at + 1]) << 8 | png.rgb[at + 2];
}

// The inputs are passed to planSheet in this order. A cell is the largest side a thumbnail may
// have, columns 0 lets the planner choose (7 frames give 3 by 3), and label is the text whose
// width the cell must hold.
struct LayoutCase {
    const char *name;
    int32_t width, height, frames, cell, columns;
    const char *label;
    SheetLayout expected;  // columns, rows, thumb w/h, cell w/h, sheet w/h
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

// Worked by hand: cell width = max(thumb + 2, label), cell height =
// thumb + 2 + 3 + 10, sheet = 8 + n * (cell + 8).
const LayoutCase kLayouts[] = {
    {"PatternEnlargedTwice", 8, 6, 3, 16, 2, "2", {2, 2, 16, 12, 18, 27, 60, 78}},
    {"OneToOne", 96, 64, 7, 128, 0, "6", {3, 3, 96, 64, 98, 79, 8 + 3 * 106, 8 + 3 * 87}},
    {"TinyEnlarged", 2, 2, 4, 128, 0, "3", {2, 2, 128, 128, 130, 143, 8 + 2 * 138, 8 + 2 * 151}},
    {"ShrunkToCell", 400, 100, 1, 100, 0, "0", {1, 1, 100, 25, 102, 40, 118, 56}},
    {"ShrunkTall", 30, 301, 2, 100, 5, "1", {2, 1, 9, 100, 11, 115, 8 + 2 * 19, 131}},
    {"LabelWiderThanThumb", 1, 1, 1, 1, 0, "1000", {1, 1, 1, 1, 30, 16, 46, 32}},
    {"NoFramesStillOneCell", 4, 4, 0, 8, 0, "0", {1, 1, 8, 8, 10, 23, 26, 39}},
    {"EmptyCanvas", 0, 10, 1, 128, 0, "0", {1, 1, 0, 0, 6, 15, 22, 31}},
};

// Enlarging uses whole factors only: 96 x 64 in a cell of 128 stays 1:1, while 8 x 6 in 16
// doubles. Shrinking rounds down: 30 x 301 in 100 gives 30 * 100 / 301 = 9 by 100. Four digits
// take 4 * 6 + 3 * 2 = 30 pixels, wider than a 1-pixel thumbnail with its border. Five columns
// asked for two frames become two.
class SheetLayoutPlan : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SheetLayoutPlan, MatchesTheDocumentedGeometry) {
    const LayoutCase &c = GetParam();
    const SheetLayout got = pelkin_cli::planSheet(c.width, c.height, c.frames, c.cell, c.columns, c.label);
    EXPECT_EQ(got.columns, c.expected.columns);
    EXPECT_EQ(got.rows, c.expected.rows);
    EXPECT_EQ(got.thumbWidth, c.expected.thumbWidth);
    EXPECT_EQ(got.thumbHeight, c.expected.thumbHeight);
    EXPECT_EQ(got.cellWidth, c.expected.cellWidth);
    EXPECT_EQ(got.cellHeight, c.expected.cellHeight);
    EXPECT_EQ(got.sheetWidth, c.expected.sheetWidth);
    EXPECT_EQ(got.sheetHeight, c.expected.sheetHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetLayoutPlan, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &instance) { return instance.param.name; });

// The box filter: each target pixel the rounded mean of its source box.
TEST(SheetScaling, BoxFilterAveragesAndNearestEnlarges) {
    const uint32_t frame[8] = {0x000000, 0xFFFFFF, 0x102030, 0x102030,
                               0xFFFFFF, 0xFFFFFF, 0x102030, 0x506070};
    pelkin_cli::RgbImage out;
    ASSERT_TRUE(pelkin_cli::allocateRgb(&out, 8, 4));
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t *p = out.rgb.get() + (static_cast<size_t>(y) * out.width + x) * 3;
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    // Halving both sides gives each target pixel a 2 x 2 box of the source. The second box works
    // out per channel: red (3 * 16 + 80) / 4 = 32, green (3 * 32 + 96) / 4 = 48, blue (3 * 48 +
    // 112) / 4 = 64.
    pelkin_cli::drawScaled(&out, 0, 0, 2, 1, frame, 4, 2);
    EXPECT_EQ(at(0, 0), 0xBFBFBFu);  // (0 + 3 * 255) / 4 = 191.25
    EXPECT_EQ(at(1, 0), 0x203040u);  // 0x10,0x10,0x10,0x50 -> 0x20 ...
    // The width doubles and the height stays, so each source pixel has to appear twice side by
    // side with no blending between neighbours. Drawing starts at row 1, hence the 1 + y below.
    pelkin_cli::drawScaled(&out, 0, 1, 8, 2, frame, 4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(at(x, 1 + y), frame[y * 4 + x / 2]) << x << "," << y;
}

TEST(SheetFont, EveryDigitHasItsOwnGlyphWithinThreeColumns) {
    for (char a = '0'; a <= '9'; ++a) {
        const uint8_t *rows = pelkin_cli::glyphRows(a);
        int lit = 0;
        for (int r = 0; r < pelkin_cli::kGlyphHeight; ++r) {
            // A row uses its low three bits, one for each column; a higher bit would spill into
            // the next digit's place.
            EXPECT_EQ(rows[r] & ~7, 0) << a;
            lit += rows[r] != 0;
        }
        EXPECT_GT(lit, 0) << a;
        // Comparing only with smaller digits covers each pair once.
        for (char b = '0'; b < a; ++b)
            EXPECT_NE(std::vector<uint8_t>(rows, rows + 5),
                      std::vector<uint8_t>(pelkin_cli::glyphRows(b), pelkin_cli::glyphRows(b) + 5))
                << a << " looks like " << b;
    }
}

// The whole command: thumbnails are the library's frames, enlarged 2x,
// and each cell carries its frame number in the font.
TEST(SheetCommand, ThumbnailsAreTheFramesWithTheirNumbers) {
    ScratchDir dir;
    const std::string gif = dir.write("pattern.gif", patternGif(3));
    const std::string sheetPath = dir.path("sheet.png");
    const ToolRun run = runTool({"sheet", gif, "-o", sheetPath, "--cell", "16", "--columns", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(sheetPath), std::string::npos);

    const RgbPicture png = readPng(sheetPath);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 60);
    ASSERT_EQ(png.height, 78);
    // The same numbers the tool was given, with "2" as the last frame's label; the plan then says
    // where to look in the PNG.
    const SheetLayout layout = pelkin_cli::planSheet(8, 6, 3, 16, 2, "2");
    const LibraryPlay play = playWithLibrary(readBytes(gif), false, 0, -1);
    ASSERT_EQ(play.frames.size(), 3u);
    EXPECT_EQ(pixelAt(png, 0, 0), pelkin_cli::kSheetBackground);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        int32_t x0 = 0, y0 = 0;
        pelkin_cli::thumbnailOrigin(layout, i, &x0, &y0);
        // The border lies just outside the thumbnail, so its corners are one pixel before the
        // origin and, for a 16 x 12 thumbnail, at offset (16, 12).
        EXPECT_EQ(pixelAt(png, x0 - 1, y0 - 1), pelkin_cli::kThumbBorder);
        EXPECT_EQ(pixelAt(png, x0 + 16, y0 + 12), pelkin_cli::kThumbBorder);
        // Each frame pixel covers a 2 x 2 block: thumbnail pixel (5, 3) comes from column 2 of row
        // 1, which is word 1 * 8 + 2 = 10.
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(pixelAt(png, x0 + x, y0 + y), play.frames[i][(y / 2) * 8 + x / 2]) << x << "," << y;

        // The label: one digit, 6 x 10, centred under the thumbnail.
        const uint8_t *glyph = pelkin_cli::glyphRows(static_cast<char>('0' + i));
        // x0 - 1 is the cell's left edge, border included. In a cell 18 wide the label starts (18
        // - 6) / 2 = 6 pixels from it; downwards, the 1 steps over the lower border before the
        // gap.
        const int32_t labelX = x0 - 1 + (layout.cellWidth - 6) / 2, labelY = y0 + 12 + 1 + pelkin_cli::kLabelGap;
        for (int32_t r = 0; r < 10; ++r)
            for (int32_t col = 0; col < 6; ++col) {
                // The highest of the three bits is the left column: col 0 and 1 test bit 4, col 4
                // and 5 test bit 1. Halving r and col undoes the doubling of the glyph.
                const bool lit = glyph[r / 2] & (4 >> (col / 2));
                EXPECT_EQ(pixelAt(png, labelX + col, labelY + r),
                          lit ? pelkin_cli::kLabelColour : pelkin_cli::kSheetBackground)
                    << "label pixel " << col << "," << r;
            }
    }
    // The fourth cell of the 2 x 2 grid stays empty.
    int32_t x3 = 0, y3 = 0;
    pelkin_cli::thumbnailOrigin(layout, 3, &x3, &y3);
    // Three pixels in is past any border, so a thumbnail drawn here by mistake would show its own
    // pixels.
    EXPECT_EQ(pixelAt(png, x3 + 3, y3 + 3), pelkin_cli::kSheetBackground);
}

TEST(SheetCommand, LabelsAreFrameNumbersAfterASeek) {
    ScratchDir dir;
    const std::string sheetPath = dir.path("sheet.png");
    const ToolRun run = runTool({"sheet", samplePath(), "-o", sheetPath, "--seek", "5", "--count", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("sheet of 3 frames"), std::string::npos) << run.out;
    const RgbPicture png = readPng(sheetPath);
    ASSERT_TRUE(png.ok) << png.error;
    // Any one-digit label gives this plan, because 96 + 2 = 98 already exceeds its 6 pixels.
    const SheetLayout layout = pelkin_cli::planSheet(96, 64, 3, 128, 0, "7");
    ASSERT_EQ(png.width, layout.sheetWidth);
    ASSERT_EQ(png.height, layout.sheetHeight);
    const LibraryPlay play = playWithLibrary(readBytes(samplePath()), true, 5, 3);
    for (int32_t i = 0; i < 3; ++i) {
        int32_t x0 = 0, y0 = 0;
        pelkin_cli::thumbnailOrigin(layout, i, &x0, &y0);
        // 1:1 here: a few probe pixels are enough.
        for (int32_t p : {0, 95, 64 * 96 - 1, 20 * 96 + 30})
            EXPECT_EQ(pixelAt(png, x0 + p % 96, y0 + p / 96), play.frames[i][p]) << "cell " << i << " pixel " << p;
        // Turning the counter into a character this way holds only for 0 to 9. It is read from the
        // library's play, so the label must be the frame's number and not its place on the sheet.
        const char digit = static_cast<char>('0' + play.countersBefore[i]);
        const uint8_t *glyph = pelkin_cli::glyphRows(digit);
        const int32_t labelX = x0 - 1 + (layout.cellWidth - 6) / 2, labelY = y0 + 64 + 1 + pelkin_cli::kLabelGap;
        // One probe for each doubled glyph pixel, at its upper left corner.
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t col = 0; col < 3; ++col)
                EXPECT_EQ(pixelAt(png, labelX + col * 2, labelY + r * 2) == pelkin_cli::kLabelColour,
                          (glyph[r] & (4 >> col)) != 0)
                    << "cell " << i << " digit " << digit;
    }
}

TEST(SheetCommand, RefusesASheetTooLargeToBeUseful) {
    ScratchDir dir;
    // At this cell size the 96 x 64 frames would grow 41 times to 3936 x 2624, and 40 of them come
    // to over 400 million pixels.
    const ToolRun run = runTool({"sheet", samplePath(), "-o", dir.path("s.png"), "--cell", "4000",
                                 "--count", "40"});
    EXPECT_EQ(run.exitCode, 9);
    // The refusal has to name the options that bring the size down.
    EXPECT_NE(run.err.find("use --count, --cell or --columns"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace cli_test
