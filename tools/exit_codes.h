// exit_codes.h - what the pelkin tool's exit status means.
//
// The library answers every failed open with a bare 0; the tool looks at
// the file itself afterwards and gives each cause its own status, so a
// script can tell "not a GIF" from "file missing" without parsing text.
#ifndef PELKIN_TOOLS_EXIT_CODES_H
#define PELKIN_TOOLS_EXIT_CODES_H

namespace pelkin_cli {

enum ExitCode {
    kExitOk = 0,
    kExitRefused = 1,       // the library refused a file whose header looks fine
    kExitUsage = 2,         // bad command line
    kExitUnreadable = 3,    // missing, unreadable, a directory, 2 GiB or larger, not a regular file
    kExitEmpty = 4,         // 0 bytes
    kExitTooShort = 5,      // fewer than the 13 bytes of header and screen descriptor
    kExitNotGif = 6,        // does not begin with "GIF"
    kExitAspect = 7,        // pixel aspect byte is not 0
    kExitCanvasTooLarge = 8,  // width * height * 4 above 2^31 - 1 bytes
    kExitOutput = 9,        // an output file or folder could not be written
    kExitNoImage = 10,      // --standard: the stream ends before its first image
};

}  // namespace pelkin_cli

#endif
