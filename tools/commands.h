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

// Opens options.files[0] for frames and sheet, saying why on stderr when
// it fails; returns kExitOk or the failure's status.
int openForCommand(const std::string &path, const CliOptions &options, GifInput *input);

// "pelkin: PATH: message" on stderr.
void reportError(const std::string &path, const std::string &message);

// What the tool says of a stream cut short; it changes no exit status, as
// the library reads such a stream without fault.
constexpr const char *kCutStreamNote = "the stream ends before its trailer";

}  // namespace pelkin_cli

#endif
