// info_report.h - the loop of `pelkin info` over its files, for either
// interface: each file's record printed as text or as one member of a
// JSON array, a failure said on stderr, the first failure's status kept.
#ifndef PELKIN_TOOLS_INFO_REPORT_H
#define PELKIN_TOOLS_INFO_REPORT_H

#include <cstdio>

#include "commands.h"

namespace pelkin_cli {

// collect(path) gives a record with `ok`, `path` and `error`;
// printText(record, first) and printJson(record) print it.
template <typename Collect, typename PrintText, typename PrintJson>
int reportEachFile(const CliOptions &options, Collect collect, PrintText printText, PrintJson printJson) {
    int status = kExitOk;
    bool printedAny = false;
    if (options.json) std::printf("[\n");
    for (size_t i = 0; i < options.files.size(); ++i) {
        const auto record = collect(options.files[i]);
        if (!record.ok) {
            reportError(record.path, record.error.message);
            if (status == kExitOk) status = record.error.code;
        }
        if (options.json) {
            printJson(record);
            std::printf("%s\n", i + 1 < options.files.size() ? "," : "");
        } else if (record.ok) {
            printText(record, !printedAny);
            printedAny = true;
        }
    }
    if (options.json) std::printf("]\n");
    return status;
}

}  // namespace pelkin_cli

#endif
