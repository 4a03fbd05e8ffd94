// progress.h - one line on stderr, rewritten in place, while a command
// reads and writes many frames. Shown only when stderr is a terminal, so
// logs and pipes get no carriage-return clutter.
#ifndef PELKIN_TOOLS_PROGRESS_H
#define PELKIN_TOOLS_PROGRESS_H

#include <cstdint>

namespace pelkin_cli {

struct Progress {
    bool shown = false;
    int32_t total = 0;
    const char *verb = "";
};

Progress startProgress(const char *verb, int32_t total);
void showProgress(const Progress &progress, int32_t done);
// Ends the line, leaving the final count on screen.
void finishProgress(const Progress &progress);

}  // namespace pelkin_cli

#endif
