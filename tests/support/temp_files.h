// temp_files.h - a temporary directory of real files for the tests that open
// GIFs by file name, and a count of the process's open file
// descriptors where the platform lets one be taken.
//
// Portable through std::filesystem: it serves the native POSIX build and the
// 32-bit Windows build run under Wine alike. Every directory has a name of
// its own (random part, retried on a clash), so test processes that ctest
// runs side by side never share one.
#ifndef PELKIN_TESTS_TEMP_FILES_H
#define PELKIN_TESTS_TEMP_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace temp_files {

// A new, empty directory under the system's temporary directory, removed
// with everything in it when the object goes. Names given to the members
// are relative to the directory; the strings returned are the paths to pass
// to MorvanePelkinOpenByFileName, in the native form of the platform.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return root_; }
    // The path of `name` inside the directory (which need not exist).
    std::string file(const std::string &name) const;
    // Creates or replaces the file `name` with exactly `bytes`; returns its
    // path. A failed write ends the test run with a message: every test
    // that uses this needs the file.
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    // Creates the directory `name`; returns its path.
    std::string makeDirectory(const std::string &name) const;
    // Removes the file or the (empty) directory `name`; true if it existed.
    bool remove(const std::string &name) const;

private:
    std::filesystem::path root_;
};

// The bytes of a file, or an empty vector if it cannot be read.
std::vector<uint8_t> readWholeFile(const std::string &path);

// True when this platform can count the process's open descriptors
// (Linux, through /proc/self/fd).
bool canCountOpenFiles();
// Number of open file descriptors of the process; -1 where it cannot be had.
int openFileCount();

}  // namespace temp_files

#endif
