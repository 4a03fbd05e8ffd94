// Two builds of libpelkin.so against each other in one process
// (compare_builds.h), on Linux:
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

compare_builds::SixCalls lookUp(void *library) {
    compare_builds::SixCalls calls;
    calls.open = reinterpret_cast<compare_builds::OpenByBufferFn>(dlsym(library, "MorvanePelkinOpenByBuffer"));
    calls.read = reinterpret_cast<compare_builds::ReadFrameFn>(dlsym(library, "MorvanePelkinReadFrame"));
    calls.close = reinterpret_cast<compare_builds::CloseFn>(dlsym(library, "MorvanePelkinClose"));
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
    const compare_builds::SixCalls beforeCalls = lookUp(before), afterCalls = lookUp(after);
    const std::vector<std::string> files(args.begin() + 2, args.end());
    return compare_builds::compare(beforeCalls, afterCalls, files, parsed.reps, parsed.tsvPath);
}
