// commands.h - the three commands; each returns the process exit status.
#ifndef PELKIN_TOOLS_COMMANDS_H
#define PELKIN_TOOLS_COMMANDS_H

#include <string>

#include "cli_args.h"
#include "gif_input.h"

namespace pelkin_cli {

int runInfo(const CliOptions &options);
int runFrames(const CliOptions &options);
int runSheet(const CliOptions &options);
// The same three through the standard playback calls (--standard).
int runStandardInfo(const CliOptions &options);
int runStandardFrames(const CliOptions &options);
int runStandardSheet(const CliOptions &options);

// Opens options.files[0] for frames and sheet, saying why on stderr when
// it fails; returns kExitOk or the failure's status.
int openForCommand(const std::string &path, const CliOptions &options, GifInput *input);

// "pelkin: PATH: message" on stderr.
void reportError(const std::string &path, const std::string &message);

// Creates the folder frames writes into; false (said on stderr) when it
// cannot be had.
bool makeOutputFolder(const std::string &folder);

// frame-0000.png .. frame-9999.png, then as many digits as it takes.
std::string frameFileName(int32_t number);

// A sheet bigger than this is a mistake on the command line, not a picture
// anybody wants; --count, --cell or --columns bring it down. False (said
// on stderr) for such a sheet.
bool sheetSizeAllowed(int64_t width, int64_t height, const std::string &output);

// What the tool says of a stream cut short; it changes no exit status, as
// the library reads such a stream without fault.
constexpr const char *kCutStreamNote = "the stream ends before its trailer";

}  // namespace pelkin_cli

#endif
