// Two builds of libpelkin.so against each other in one process
// (compare_builds.h: the six calls and standard playback), on Linux:
//
//   pelkin_compare [--reps N] [--tsv out.tsv] before.so after.so file.gif...
//
// The two files must have different names (a copy of one build's
// libpelkin.so under another name will do), so that both are loaded; each
// keeps its own symbols (RTLD_LOCAL). Pin it with taskset.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compare_builds.h"

namespace {

// The library's calls that the comparison times; no peers.
standard_bench::Calls lookUp(void *library) {
    using namespace standard_bench;
    Calls calls{};
    calls.openByBuffer = reinterpret_cast<OpenByBufferFn>(dlsym(library, "MorvanePelkinOpenByBuffer"));
    calls.readFrame = reinterpret_cast<ReadFrameFn>(dlsym(library, "MorvanePelkinReadFrame"));
    calls.close = reinterpret_cast<CloseFn>(dlsym(library, "MorvanePelkinClose"));
    calls.openAnimation = reinterpret_cast<OpenAnimationFn>(dlsym(library, "MorvanePelkinOpenAnimation"));
    calls.readAnimationFrame =
        reinterpret_cast<ReadAnimationFrameFn>(dlsym(library, "MorvanePelkinReadAnimationFrame"));
    calls.closeAnimation = reinterpret_cast<CloseAnimationFn>(dlsym(library, "MorvanePelkinCloseAnimation"));
    return calls;
}

}  // namespace

int main(int argc, char **argv) {
    const compare_builds::Arguments parsed = compare_builds::parseArguments(argc, argv);
    const std::vector<std::string> args(parsed.rest.begin(), parsed.rest.end());
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s [--reps N] [--tsv out.tsv] before.so after.so file.gif...\n", argv[0]);
        return 2;
    }
    void *before = dlopen(args[0].c_str(), RTLD_NOW | RTLD_LOCAL);
    void *after = dlopen(args[1].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!before || !after || before == after) {
        std::fprintf(stderr, "cannot load %s and %s as two libraries: %s\n", args[0].c_str(), args[1].c_str(),
                     dlerror());
        return 1;
    }
    const standard_bench::Calls beforeCalls = lookUp(before), afterCalls = lookUp(after);
    const std::vector<std::string> files(args.begin() + 2, args.end());
    return compare_builds::compare(beforeCalls, afterCalls, files, parsed.reps, parsed.tsvPath);
}
