// cli_args.h - the pelkin command line, parsed into one plain record.
#ifndef PELKIN_TOOLS_CLI_ARGS_H
#define PELKIN_TOOLS_CLI_ARGS_H

#include <cstdint>
#include <string>
#include <vector>

namespace pelkin_cli {

enum class Command { kNone, kInfo, kFrames, kSheet };

struct CliOptions {
    Command command = Command::kNone;
    std::vector<std::string> files;
    std::string output;  // -o: folder for frames, PNG file for sheet
    bool help = false;
    bool version = false;
    bool json = false;        // info
    bool listFrames = false;  // info --frames
    bool byName = false;      // open through MorvanePelkinOpenByFileName
                              // (with --standard: MorvanePelkinOpenAnimationFile)
    bool standard = false;    // play through the standard playback calls
    bool hasSeek = false;
    int32_t seek = 0;         // passed to MorvanePelkinSetPositon (or
                              // MorvanePelkinSeekAnimation) as given
    bool hasCount = false;
    int32_t count = 0;        // frames to read, at least 1
    int32_t cell = 128;       // sheet: longest side of a thumbnail
    int32_t columns = 0;      // sheet: 0 = chosen from the frame count
};

struct ParseResult {
    bool ok = false;
    std::string error;  // set when !ok
    CliOptions options;
};

// argv[0] is the program name. Options may come before or after the file
// names; "--" ends the options. "--help" and "--version" win over
// everything else and need no command.
ParseResult parseArguments(int argc, const char *const *argv);

}  // namespace pelkin_cli

#endif
