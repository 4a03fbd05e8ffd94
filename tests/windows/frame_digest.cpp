// frame_digest - one line per GIF of a folder, from pelkin.dll loaded as a
// player loads it: the numbers the open reports and a digest of every frame
// read (each listed frame and two past the end, then a seek to the middle
// and two more), with the frame counter after each. The Windows stage runs
// it for the 32-bit and the 64-bit DLL and compares the two outputs, which
// must be the same byte for byte.
//
//   frame_digest <folder>        files in name order; exit status 1 if the
//                                DLL does not load or the folder is empty
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pelkin_dll.h"
#include "temp_files.h"

namespace {

struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) value = (value ^ ((word >> shift) & 0xFFu)) * 1099511628211ull;
    }
};

void readInto(const pelkin_dll::Library &dll, MorvanePelkinHandle handle, std::vector<uint32_t> *frame,
              Digest *digest) {
    std::fill(frame->begin(), frame->end(), 0xA5A5A5A5u);
    digest->add(static_cast<uint32_t>(dll.readFrame(handle, frame->data())));
    for (uint32_t pixel : *frame) digest->add(pixel);
    digest->add(static_cast<uint32_t>(dll.getPositon(handle)));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_digest <folder>\n");
        return 2;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &item : std::filesystem::directory_iterator(argv[1], error))
        if (item.path().extension() == ".gif") names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "frame_digest: no GIF files in %s\n", argv[1]);
        return 1;
    }
    pelkin_dll::Library dll;
    std::string why;
    if (!pelkin_dll::load("pelkin.dll", &dll, &why)) {
        std::fprintf(stderr, "frame_digest: %s\n", why.c_str());
        return 1;
    }
    for (const std::string &name : names) {
        const std::vector<uint8_t> bytes = temp_files::readWholeFile((std::filesystem::path(argv[1]) / name).string());
        int32_t frames = 0, delay = 0, width = 0, height = 0;
        MorvanePelkinHandle handle = dll.openByBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &frames,
                                                      &delay, &width, &height);
        if (!handle) {
            std::printf("%s: %zu bytes, does not open\n", name.c_str(), bytes.size());
            continue;
        }
        std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        Digest digest;
        for (int32_t i = 0; i < frames + 2; ++i) readInto(dll, handle, &frame, &digest);
        dll.setPositon(handle, frames / 2);
        for (int i = 0; i < 2; ++i) readInto(dll, handle, &frame, &digest);
        dll.close(handle);
        std::printf("%s: %d frames, %d ms, %dx%d, digest %016" PRIx64 "\n", name.c_str(), frames, delay, width,
                    height, digest.value);
    }
    pelkin_dll::unload(&dll);
    return 0;
}
