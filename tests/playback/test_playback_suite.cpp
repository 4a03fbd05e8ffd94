// The peer suite's own expected frames (.rgba: R, G, B, A bytes per pixel)
// for every test that has them, frame by frame: a pixel with alpha 0 must
// be the word 0, any other 0xAARRGGBB. Tests whose conf lists no frames,
// or frames only as PNG, say nothing to compare; one stream with no image
// at all is refused (docs/playback.md).
#include <gtest/gtest.h>

#include <sstream>

#include "decode_helpers.h"
#include "playback_helpers.h"
#include "suite_conf.h"

using namespace pelkin_test;

TEST(PlaybackPeerSuite, ExpectedFrames) {
    const std::string folder = PELKIN_PEER_SUITE_DIR;
    Bytes list;
    if (!readFile(folder + "/TESTS", &list)) GTEST_SKIP() << "peer suite not found at " << folder;
    std::istringstream names(std::string(list.begin(), list.end()));
    int framesCompared = 0;
    for (std::string name; std::getline(names, name);) {
        if (name.empty()) continue;
        const SuiteConf conf = readSuiteConf(folder, name);
        ASSERT_TRUE(conf.loaded) << name;
        std::vector<Frame> expected;
        for (const std::string &frame : splitList(conf.get("config", "frames"))) {
            const std::string pixels = conf.get(frame, "pixels");
            Bytes rgba;
            if (pixels.empty() || !readFile(folder + "/" + pixels, &rgba)) break;
            Frame words(rgba.size() / 4);
            for (size_t i = 0; i < words.size(); ++i) {
                const uint8_t *p = &rgba[i * 4];
                words[i] = p[3] == 0 ? 0 : static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                                               static_cast<uint32_t>(p[1]) << 8 | p[2];
            }
            expected.push_back(words);
        }
        if (expected.empty()) continue;
        Bytes gif;
        ASSERT_TRUE(readFile(folder + "/" + conf.get("config", "input"), &gif)) << name;
        Playback p(gif);
        if (name == "no-data") {
            // No image before the trailer: the suite expects an empty
            // screen; the open refuses it, as the header says.
            EXPECT_EQ(p.error(), PELKIN_ERROR_NO_IMAGE);
            continue;
        }
        ASSERT_TRUE(p.ok()) << name;
        EXPECT_EQ(p.info().width, std::stoi(conf.get("config", "width"))) << name;
        EXPECT_EQ(p.info().height, std::stoi(conf.get("config", "height"))) << name;
        // A GIF87a animation that the suite loops by force has no loop count.
        const std::string loops = conf.get("config", "loop-count");
        if (conf.get("config", "force-animation") != "yes") {
            EXPECT_EQ(p.info().loopCount, loops == "infinite" ? -1 : std::stoi(loops)) << name;
        }
        std::vector<MorvanePelkinFrameInfo> infos;
        const std::vector<Frame> frames = p.playAll(&infos);
        // The suite shows images without a delay together with the next
        // one: its frame k is then our frame at the k-th image that ends
        // such a group (one with a delay, or the last).
        std::vector<size_t> ends;
        for (size_t i = 0; i < infos.size(); ++i)
            if (expected.size() == infos.size() || infos[i].delayMs > 0 || i + 1 == infos.size()) ends.push_back(i);
        if (expected.size() == 1) ends = {infos.size() - 1};
        ASSERT_GE(ends.size(), expected.size()) << name;
        for (size_t k = 0; k < expected.size(); ++k, ++framesCompared)
            EXPECT_EQ(frames[ends[k]], expected[k]) << name << " frame " << k << " (our frame " << ends[k] << ")";
    }
    EXPECT_GT(framesCompared, 0) << "the suite has expected frames to compare";
}
