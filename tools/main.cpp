// pelkin - shows what the library makes of a GIF. Everything goes through
// the six exports of pelkin.h, as in a player.
#include <cstdio>

#include "cli_args.h"
#include "commands.h"
#include "exit_codes.h"
#include "usage.h"

int main(int argc, char **argv) {
    using namespace pelkin_cli;
    const ParseResult parsed = parseArguments(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "pelkin: %s\n", parsed.error.c_str());
        printUsageHint(stderr);
        return kExitUsage;
    }
    const CliOptions &options = parsed.options;
    if (options.help) {
        printHelp(stdout);
        return kExitOk;
    }
    if (options.version) {
        printVersion(stdout);
        return kExitOk;
    }
    switch (options.command) {
    case Command::kInfo: return runInfo(options);
    case Command::kFrames: return runFrames(options);
    case Command::kSheet: return runSheet(options);
    case Command::kNone: break;
    }
    printUsageHint(stderr);
    return kExitUsage;
}
