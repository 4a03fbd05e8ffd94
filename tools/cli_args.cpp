/*
 * Turns argv into a ParseResult in two stages. The loop in parseArguments separates positionals
 * from options, looks each option up in one table and stores its value through applyOption. The
 * checks after the loop then pick the command and test whether files and options fit it, which is
 * why options may stand before the command. The first error of the loop is held back until the
 * whole line is read, since a later --help or --version overrides it.
 */
#include "cli_args.h"

#include <cerrno>
#include <cstdlib>

namespace pelkin_cli {

namespace {

// Leaves *out untouched on failure. strtoll takes a sign and skips leading white space, so "+7"
// passes, while "7x" stops at the x and fails.
bool parseInt32(const std::string &text, int32_t *out) {
    if (text.empty()) return false;
    // strtoll signals overflow through errno and does not reset it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

Command commandNamed(const std::string &name) {
    if (name == "info") return Command::kInfo;
    if (name == "frames") return Command::kFrames;
    if (name == "sheet") return Command::kSheet;
    return Command::kNone;
}

ParseResult failure(const std::string &message) {
    ParseResult result;
    result.error = message;
    return result;
}

enum class ValueKind { kNone, kPath, kNumber, kPositive };

struct OptionDef {
    const char *name;
    ValueKind kind;
};

// The kind decides whether a value is taken and how a missing one is worded; ranges are enforced
// by name in applyOption. An option added here needs a branch there too, since a numeric name
// without one ends up in columns.
const OptionDef kOptions[] = {
    {"--help", ValueKind::kNone},     {"-h", ValueKind::kNone},
    {"--version", ValueKind::kNone},  {"--json", ValueKind::kNone},
    {"--frames", ValueKind::kNone},   {"--by-name", ValueKind::kNone},
    {"--standard", ValueKind::kNone},
    {"-o", ValueKind::kPath},         {"--output", ValueKind::kPath},
    {"--seek", ValueKind::kNumber},   {"--count", ValueKind::kPositive},
    {"--cell", ValueKind::kPositive}, {"--columns", ValueKind::kPositive},
};

// Finds the option an argument names: "--seek 3" and "--seek=3" alike
// ("-o" takes its value only as the next argument).
const OptionDef *findOption(const std::string &arg, std::string *inlineValue, bool *hasInline) {
    *hasInline = false;
    for (const OptionDef &def : kOptions) {
        const std::string name = def.name;
        if (arg == name) return &def;
        // The size test keeps "-o" out of the "=" form, so "-o=x" is reported as unknown. For
        // "--seek=3" the first seven characters match "--seek=" and "3" is left as the value.
        if (def.kind != ValueKind::kNone && name.size() > 2 &&
            arg.compare(0, name.size() + 1, name + "=") == 0) {
            *inlineValue = arg.substr(name.size() + 1);
            *hasInline = true;
            return &def;
        }
    }
    return nullptr;
}

// Stores a checked option into the record; returns an error text or "".
std::string applyOption(const std::string &name, const std::string &value, CliOptions *options,
                        bool *outputGiven) {
    if (name == "--help" || name == "-h") options->help = true;
    else if (name == "--version") options->version = true;
    else if (name == "--json") options->json = true;
    else if (name == "--frames") options->listFrames = true;
    else if (name == "--by-name") options->byName = true;
    else if (name == "--standard") options->standard = true;
    else if (name == "-o" || name == "--output") {
        if (value.empty()) return name + " needs a path";
        options->output = value;
        *outputGiven = true;
    } else {
        int32_t number = 0;
        // Only --seek may be zero or negative. "--columns 0" is refused, so the automatic choice
        // is reached by leaving the option out.
        const bool positive = name != "--seek";
        if (!parseInt32(value, &number) || (positive && number < 1))
            return name + " needs " + (positive ? "a whole number of at least 1" : "a whole number") +
                   ", not '" + value + "'";
        if (name == "--seek") { options->seek = number; options->hasSeek = true; }
        else if (name == "--count") { options->count = number; options->hasCount = true; }
        else if (name == "--cell") options->cell = number;
        else options->columns = number;
    }
    return "";
}

}  // namespace

ParseResult parseArguments(int argc, const char *const *argv) {
    CliOptions options;
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    bool outputGiven = false;
    std::string firstError;  // reported unless --help or --version wins
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is too short to be an option and counts as a positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasInline = false;
        const OptionDef *def = findOption(arg, &value, &hasInline);
        if (!def) {
            if (firstError.empty()) firstError = "unknown option '" + arg + "'";
            continue;
        }
        if (def->kind != ValueKind::kNone && !hasInline) {
            if (i + 1 >= argc) {
                if (firstError.empty())
                    firstError = std::string(def->name) +
                                 (def->kind == ValueKind::kPath ? " needs a path" : " needs a number");
                continue;
            }
            // The next argument is taken whatever it looks like: "--seek -3" gives -3, and "-o
            // --json" names the output "--json".
            value = argv[++i];
        }
        std::string error = applyOption(def->name, value, &options, &outputGiven);
        if (!error.empty() && firstError.empty()) firstError = error;
    }

    ParseResult result;
    // On this path command stays kNone and files stays empty, even if a command was typed.
    if (options.help || options.version) {
        result.ok = true;
        result.options = options;
        return result;
    }
    if (!firstError.empty()) return failure(firstError);
    if (positionals.empty()) return failure("no command given (commands: info, frames, sheet)");
    options.command = commandNamed(positionals[0]);
    if (options.command == Command::kNone)
        return failure("unknown command '" + positionals[0] + "' (commands: info, frames, sheet)");
    options.files.assign(positionals.begin() + 1, positionals.end());

    if (options.command == Command::kInfo) {
        if (options.files.empty()) return failure("info needs at least one FILE");
        if (outputGiven) return failure("info writes no files; -o is for frames and sheet");
    } else {
        const std::string name = options.command == Command::kFrames ? "frames" : "sheet";
        if (options.files.size() != 1) return failure(name + " needs exactly one FILE");
        if (!outputGiven)
            return failure(name + " needs -o " +
                           (options.command == Command::kFrames ? "DIR" : "FILE.png"));
        if (options.json || options.listFrames)
            return failure("--json and --frames are options of info");
    }
    result.ok = true;
    result.options = options;
    return result;
}

}  // namespace pelkin_cli
