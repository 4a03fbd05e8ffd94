// usage.h - the text of --help and --version.
#ifndef PELKIN_TOOLS_USAGE_H
#define PELKIN_TOOLS_USAGE_H

#include <cstdio>

namespace pelkin_cli {

void printHelp(std::FILE *out);
void printVersion(std::FILE *out);
// One line pointing at --help, after a usage error.
void printUsageHint(std::FILE *out);

}  // namespace pelkin_cli

#endif
