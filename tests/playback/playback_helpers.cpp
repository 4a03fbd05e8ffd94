#include "playback_helpers.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace pelkin_test {

Playback::Playback(std::vector<uint8_t> bytes, uint32_t flags, uint32_t maxScreenPixels) : bytes_(std::move(bytes)) {
    info_.size = sizeof info_;
    MorvanePelkinAnimationOptions options = {sizeof options, flags, maxScreenPixels};
    animation_ = MorvanePelkinOpenAnimation(bytes_.data(), static_cast<int32_t>(bytes_.size()), &options, &info_,
                                            &error_);
}

Playback::~Playback() { MorvanePelkinCloseAnimation(animation_); }

int32_t Playback::read(Frame &pixels, MorvanePelkinFrameInfo *frame) {
    if (pixels.size() < words()) pixels.resize(words(), kPoison);
    if (frame) frame->size = sizeof *frame;
    // A screen of no pixels still needs a pointer that is not null.
    uint32_t spare = 0;
    return MorvanePelkinReadAnimationFrame(animation_, pixels.empty() ? &spare : pixels.data(), frame);
}

std::vector<Frame> Playback::playAll(std::vector<MorvanePelkinFrameInfo> *frames) {
    std::vector<Frame> result;
    for (;;) {
        Frame pixels(words(), kPoison);
        MorvanePelkinFrameInfo frame{};
        if (!read(pixels, &frame)) break;
        result.push_back(std::move(pixels));
        if (frames) frames->push_back(frame);
    }
    return result;
}

std::vector<uint8_t> readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static void collect(const std::string &folder, std::vector<std::string> &out) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            collect(path, out);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0)
            out.push_back(path);
    }
    closedir(dir);
}

std::vector<std::string> gifFilesIn(const std::string &folder) {
    std::vector<std::string> files;
    collect(folder, files);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace pelkin_test
