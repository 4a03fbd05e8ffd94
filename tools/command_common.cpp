#include <cstdio>

#include "commands.h"

namespace pelkin_cli {

void reportError(const std::string &path, const std::string &message) {
    std::fprintf(stderr, "pelkin: %s: %s\n", path.c_str(), message.c_str());
}

int openForCommand(const std::string &path, const CliOptions &options, GifInput *input) {
    OpenError error;
    if (openGif(path, options.byName, input, &error)) {
        if (input->endsBeforeTrailer) reportError(path, std::string("note: ") + kCutStreamNote);
        return kExitOk;
    }
    reportError(path, error.message);
    return error.code;
}

}  // namespace pelkin_cli
