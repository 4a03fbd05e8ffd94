/*
 * Runs a program as a child process and captures its output, and decodes the same GIF bytes
 * directly through the library so that a test can set the two side by side. A run gets its own
 * scratch folder for the captured streams, which are read back once the child has been reaped. The
 * two play functions go through the two sets of library calls and return plain values, with the
 * handle already closed. The remaining helpers read what a tool wrote: text, raw bytes, folder
 * listings and PNG pixels.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "pelkin.h"

// POSIX leaves this declaration to the program; the child is given the test's own environment
// through it.
extern char **environ;

namespace cli_test {

namespace fs = std::filesystem;

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Both streams go to files, not pipes, so a child that prints a lot can't block on a full pipe
// while this loop only polls. A deadline of 0 or less waits without limit.
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, int deadlineSeconds) {
    ToolRun run;
    ScratchDir capture;
    const std::string outPath = capture.path("stdout"), errPath = capture.path("stderr");
    // These pointers borrow from program and args, which must stay unchanged until the spawn; the
    // null entry ends the list.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // No PATH search happens here, so program must be a path. The error comes back as the return
    // value, not in errno, hence strerror(spawned).
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    for (;;) {
        // With WNOHANG a child still running gives 0 and the loop goes on to the deadline check;
        // without it the call blocks until the child ends.
        const pid_t done = waitpid(pid, &status, deadlineSeconds > 0 ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0) continue;  // interrupted
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            run.timedOut = true;
            // The killed child still has to be reaped, and this also fills in status. A child that
            // exited just before the signal keeps its real exit code, with timedOut set.
            while (waitpid(pid, &status, 0) < 0) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal gives -1, which no normal exit can, since those codes run from 0 to 255.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

ToolRun runTool(const std::vector<std::string> &args, int deadlineSeconds) {
    return runProgram(PELKIN_CLI_EXE, args, deadlineSeconds);
}

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "pelkin-cli-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    root = buffer.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    fs::remove_all(root, ec);
}

// Name must be relative: joining an absolute path would discard root.
std::string ScratchDir::path(const std::string &name) const { return (fs::path(root) / name).string(); }

std::string ScratchDir::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    const std::string file = path(name);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::abort();
    }
    return file;
}

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listFolder(const std::string &path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

RgbPicture readPng(const std::string &path, bool withAlpha) {
    RgbPicture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        picture.error = image.message;
        return picture;
    }
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    // The size depends on the format set above: a 5 x 2 picture takes 30 bytes as RGB and 40 as
    // RGBA.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.error = image.message;
        png_image_free(&image);
        return picture;
    }
    picture.ok = true;
    return picture;
}

LibraryPlay playWithLibrary(const std::vector<uint8_t> &bytes, bool doSeek, int32_t seek, int32_t count) {
    LibraryPlay play;
    MorvanePelkinHandle handle =
        MorvanePelkinOpenByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &play.frameCount,
                                  &play.delayMs, &play.width, &play.height);
    if (!handle) return play;
    play.opened = true;
    if (doSeek) MorvanePelkinSetPositon(handle, seek);
    play.counterAfterSeek = MorvanePelkinGetPositon(handle);
    // A negative count reads what is left, but at least once: 5 frames with the counter at 2 give
    // 3 reads, and a file listing no frames still gives 1.
    if (count < 0) count = std::max(1, play.frameCount - play.counterAfterSeek);
    const size_t words = static_cast<size_t>(play.width) * static_cast<size_t>(play.height);
    for (int32_t i = 0; i < count; ++i) {
        // A fresh zeroed buffer keeps one frame's pixels out of the next. It holds at least one
        // word so that a screen with a zero side still passes a real pointer; the resize below
        // drops that word.
        std::vector<uint32_t> frame(std::max<size_t>(words, 1));
        play.countersBefore.push_back(MorvanePelkinGetPositon(handle));
        MorvanePelkinReadFrame(handle, frame.data());
        play.countersAfter.push_back(MorvanePelkinGetPositon(handle));
        frame.resize(words);
        play.frames.push_back(frame);
    }
    MorvanePelkinClose(handle);
    return play;
}

// A negative seek means no seek, unlike playWithLibrary, where doSeek decides and any value can be
// passed on. A negative count reads until the library delivers no more frames.
StandardPlay playStandard(const std::vector<uint8_t> &bytes, int32_t seek, int32_t count) {
    StandardPlay play;
    play.info.size = sizeof play.info;
    MorvanePelkinAnimation animation = MorvanePelkinOpenAnimation(
        bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, &play.info, &play.error);
    if (!animation) return play;
    if (seek >= 0) MorvanePelkinSeekAnimation(animation, seek);
    const size_t words = static_cast<size_t>(play.info.width) * static_cast<size_t>(play.info.height);
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        std::vector<uint32_t> frame(std::max<size_t>(words, 1));
        MorvanePelkinFrameInfo info = {};
        info.size = sizeof info;
        if (!MorvanePelkinReadAnimationFrame(animation, frame.data(), &info)) break;
        frame.resize(words);
        play.frames.push_back(info);
        play.pixels.push_back(frame);
    }
    MorvanePelkinCloseAnimation(animation);
    return play;
}

// 32-bit FNV-1a over each word's bytes, lowest first, so the result doesn't depend on the host's
// byte order: 0x00112233 is fed as 33, 22, 11, 00.
uint32_t fnv1aOfWords(const std::vector<uint32_t> &words) {
    uint32_t hash = 2166136261u;
    for (uint32_t word : words) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
        for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    }
    return hash;
}

// An empty result means there is no such regular file, so callers must check for it before use.
std::string peerSuiteFile(const std::string &name) {
    const fs::path file = fs::path(PELKIN_CLI_PEER_SUITE_DIR) / name;
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file.string() : std::string();
}

std::string samplePath() { return PELKIN_SAMPLE_GIF; }
std::string optimisedPath() { return PELKIN_OPTIMISED_GIF; }

}  // namespace cli_test
