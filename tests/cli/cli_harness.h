// cli_harness.h - what the CLI tests share: running the tool, a scratch
// folder, reading files and PNGs back, and the frames as the library
// itself delivers them.
#ifndef PELKIN_TESTS_CLI_HARNESS_H
#define PELKIN_TESTS_CLI_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pelkin.h"

namespace cli_test {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool did not exit normally
    bool timedOut = false;  // killed at the deadline
    std::string out;
    std::string err;
};

// Runs the pelkin tool with these arguments (no shell involved), stdin
// from the null device. With a deadline in seconds (0: none) a tool still
// running then is killed, for the cases where blocking is the fault.
ToolRun runTool(const std::vector<std::string> &args, int deadlineSeconds = 0);

// Runs any program; used for the sample's generator.
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args,
                   int deadlineSeconds = 0);

// A fresh folder, removed with its contents when the object goes.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path(const std::string &name) const;
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    std::string root;
};

std::vector<uint8_t> readBytes(const std::string &path);

// Names of the files in a folder, sorted.
std::vector<std::string> listFolder(const std::string &path);

struct RgbPicture {
    bool ok = false;
    std::string error;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes a PNG with libpng into 8-bit RGB (or RGBA: `rgb` then holds
// four bytes a pixel, alpha last).
RgbPicture readPng(const std::string &path, bool withAlpha = false);

struct LibraryPlay {
    bool opened = false;
    int32_t frameCount = 0, delayMs = 0, width = 0, height = 0;
    int32_t counterAfterSeek = 0;
    std::vector<int32_t> countersBefore;
    std::vector<int32_t> countersAfter;
    std::vector<std::vector<uint32_t>> frames;
};

// Opens `bytes` by buffer, seeks when seek is given, and reads `count`
// frames; count < 0 reads what the tool reads by default: every listed
// frame from the counter on, and at least one.
LibraryPlay playWithLibrary(const std::vector<uint8_t> &bytes, bool doSeek, int32_t seek, int32_t count);

struct StandardPlay {
    int32_t error = -1;  // the open's outError
    MorvanePelkinAnimationInfo info = {};
    std::vector<MorvanePelkinFrameInfo> frames;
    std::vector<std::vector<uint32_t>> pixels;
};

// Opens `bytes` with MorvanePelkinOpenAnimation, seeks to `seek` when it is
// 0 or more, and reads up to `count` frames (count < 0: to the last).
StandardPlay playStandard(const std::vector<uint8_t> &bytes, int32_t seek, int32_t count);

// The checksum the tool documents: FNV-1a 32 over each word's bytes, low
// byte first. Written out here again, from the documentation.
uint32_t fnv1aOfWords(const std::vector<uint32_t> &words);

std::string peerSuiteFile(const std::string &name);  // "" when absent
std::string samplePath();
std::string optimisedPath();  // samples/pelkin-optimised.gif

}  // namespace cli_test

#endif
