// The tool's walk to the trailer, which says whether a stream is cut short:
// every cut of a stream lacks its trailer, and bytes of the value 3B inside
// colour tables, extensions, image data or a stray chain are not taken for
// one.
#include <gtest/gtest.h>

#include <ostream>

#include "cli_fixtures.h"
#include "stream_end.h"

namespace cli_test {
namespace {

struct WholeStream {
    const char *name;
    gifw::Bytes bytes;  // ends with its trailer
};

void PrintTo(const WholeStream &c, std::ostream *os) { *os << c.name; }

// 3B everywhere a naive search for the trailer would stop: colours, a
// comment, the image's indices, a local table.
gifw::Bytes semicolonsEverywhere() {
    const gifw::Palette palette = {0x3B3B3B, 0x003B00, 0xFFFFFF, 0x3B0000};
    gifw::GifBuilder b;
    gifw::header(b, 4, 2, palette);
    gifw::comment(b, ";;;;");
    gifw::graphicControl(b, 0x3B, 0x3B);
    gifw::ImageOptions local;
    local.localTable = palette;
    gifw::image(b, 0, 0, 4, 2, {3, 3, 3, 3, 1, 1, 1, 1}, local);
    gifw::trailer(b);
    return b.bytes;
}

// A stray byte between blocks: the library passes over it and the chain
// after it, whose bytes are 3B here.
gifw::Bytes strayChain() {
    gifw::GifBuilder b;
    gifw::header(b, 8, 6, fixturePalette());
    gifw::raw(b, {0x99, 0x02, 0x3B, 0x3B, 0x00});
    gifw::trailer(b);
    return b.bytes;
}

const WholeStream kWhole[] = {
    {"ThreeFrames", patternGif(3)},
    {"NoFrame", noFrameGif()},
    {"NoGlobalTable", [] {
         gifw::GifBuilder b;
         gifw::header(b, 2, 2);
         gifw::trailer(b);
         return b.bytes;
     }()},
    {"SemicolonsEverywhere", semicolonsEverywhere()},
    {"StrayChain", strayChain()},
};

class StreamEnd : public ::testing::TestWithParam<WholeStream> {};

TEST_P(StreamEnd, OnlyTheWholeStreamReachesItsTrailer) {
    const gifw::Bytes &bytes = GetParam().bytes;
    ASSERT_EQ(bytes.back(), 0x3B);
    EXPECT_FALSE(pelkin_cli::endsBeforeTrailer(bytes.data(), bytes.size()));
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_TRUE(pelkin_cli::endsBeforeTrailer(bytes.data(), cut)) << "cut to " << cut << " bytes";

    // What follows the trailer is not looked at.
    gifw::Bytes longer = bytes;
    longer.insert(longer.end(), {0x21, 0xFE, 0x40});
    EXPECT_FALSE(pelkin_cli::endsBeforeTrailer(longer.data(), longer.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamEnd, ::testing::ValuesIn(kWhole),
                         [](const ::testing::TestParamInfo<WholeStream> &param) { return param.param.name; });

}  // namespace
}  // namespace cli_test
