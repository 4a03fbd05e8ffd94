/*
 * Keeps a frame counter on one terminal line; the decision to show it is made once, at the start,
 * and the other calls follow it.
 */
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define PELKIN_ISATTY _isatty
#define PELKIN_FILENO _fileno
#else
#include <unistd.h>
#define PELKIN_ISATTY isatty
#define PELKIN_FILENO fileno
#endif

namespace pelkin_cli {

Progress startProgress(const char *verb, int32_t total) {
    Progress progress;
    progress.shown = total > 1 && PELKIN_ISATTY(PELKIN_FILENO(stderr));
    progress.total = total;
    // Only the pointer is kept, so the text must outlive the Progress.
    progress.verb = verb;
    return progress;
}

void showProgress(const Progress &progress, int32_t done) {
    if (!progress.shown) return;
    std::fprintf(stderr, "\r%s frame %d of %d", progress.verb, static_cast<int>(done),
                 static_cast<int>(progress.total));
    // Without a newline the text could otherwise sit in a buffer.
    std::fflush(stderr);
}

void finishProgress(const Progress &progress) {
    if (progress.shown) std::fputc('\n', stderr);
}

}  // namespace pelkin_cli
