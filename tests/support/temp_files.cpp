/*
 * Gives tests a private directory on disk, file helpers inside it, and a count of open
 * descriptors. The constructor claims a fresh directory, the members resolve names against it, and
 * the destructor deletes the tree. Setup failures abort the process, while cleanup, reading and
 * counting report failure through their results or ignore it.
 */
#include "temp_files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace temp_files {

namespace {

[[noreturn]] void fatal(const std::string &what) {
    std::fprintf(stderr, "temp_files: %s\n", what.c_str());
    std::abort();
}

}  // namespace

TempDir::TempDir() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) fatal("no temporary directory: " + error.message());
    // random_device may be deterministic on some platforms (older mingw), so
    // the clock is mixed in; a clash is caught by create_directory anyway.
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<uintptr_t>(this));
    // create_directory returns false without an error when the directory already exists, so only a
    // clash draws another number; a real error aborts at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("pelkin-test-" + std::to_string(random()));
        if (fs::create_directory(candidate, error)) {
            root_ = candidate;
            return;
        }
        if (error) fatal("cannot create " + candidate.string() + ": " + error.message());
    }
    fatal("no free name for a temporary directory");
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string TempDir::file(const std::string &name) const { return (root_ / name).string(); }

std::string TempDir::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    std::string target = file(name);
    {
        std::ofstream out(fs::path(target), std::ios::binary | std::ios::trunc);
        if (!out) fatal("cannot write " + target);
        if (!bytes.empty())
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out now, so a full disk shows in the stream state tested
        // next. The enclosing block then closes the file before its path is handed out.
        out.flush();
        if (!out) fatal("short write to " + target);
    }
    return target;
}

std::string TempDir::makeDirectory(const std::string &name) const {
    std::error_code error;
    fs::create_directories(root_ / name, error);
    if (error) fatal("cannot create directory " + file(name) + ": " + error.message());
    return file(name);
}

bool TempDir::remove(const std::string &name) const {
    std::error_code error;
    // False covers a failed removal as well as a missing name.
    return fs::remove(root_ / name, error);
}

std::vector<uint8_t> readWholeFile(const std::string &path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool canCountOpenFiles() {
#if defined(__linux__)
    return true;
#else
    return false;
#endif
}

int openFileCount() {
#if defined(__linux__)
    // The iterator's own descriptor is open during every count, so it adds
    // the same one to each.
    std::error_code error;
    int count = 0;
    // A failed increment sets the error and ends the loop, and the partial count is then dropped
    // for -1.
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++count;
    return error ? -1 : count;
#else
    return -1;
#endif
}

}  // namespace temp_files
