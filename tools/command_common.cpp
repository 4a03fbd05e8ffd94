/*
 * Small helpers for the commands: opening an input with its complaints on stderr, making the
 * output folder, naming frame files and limiting the sheet size. Failures are reported here
 * through reportError, so a caller only has to pass on the result.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands.h"

namespace pelkin_cli {

void reportError(const std::string &path, const std::string &message) {
    std::fprintf(stderr, "pelkin: %s: %s\n", path.c_str(), message.c_str());
}

int openForCommand(const std::string &path, const CliOptions &options, GifInput *input) {
    OpenError error;
    if (openGif(path, options.byName, input, &error)) {
        // A cut stream earns a note only; the status stays kExitOk.
        if (input->endsBeforeTrailer) reportError(path, std::string("note: ") + kCutStreamNote);
        return kExitOk;
    }
    reportError(path, error.message);
    return error.code;
}

bool makeOutputFolder(const std::string &folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is no error for create_directories, so the outcome is judged by ec and by
    // what is at the path afterwards.
    if (ec || !std::filesystem::is_directory(folder)) {
        reportError(folder, "cannot create the folder: " +
                                (ec ? ec.message() : std::string("a file of that name exists")));
        return false;
    }
    return true;
}

// The longest int32_t takes 11 characters, so the name needs at most 22 bytes with its terminator.
std::string frameFileName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", static_cast<int>(number));
    return name;
}

bool sheetSizeAllowed(int64_t width, int64_t height, const std::string &output) {
    constexpr int64_t kMaxSheetBytes = int64_t{1} << 30;
    // Three bytes per pixel: 18000 x 18000 is 972,000,000 bytes and passes, 20000 x 20000 is
    // 1,200,000,000 and does not.
    if (width * height * 3 <= kMaxSheetBytes) return true;
    reportError(output, "the sheet would be " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels; use --count, --cell or --columns");
    return false;
}

}  // namespace pelkin_cli
