// guarded_frame.h - a caller's frame buffer with guard words on both sides,
// for every test and fuzz target that reads frames.
//
//   [guard x G][frame x words][guard x G]
//
// The frame starts filled with kPoison, whose top byte is not 0, so a word
// that still holds it after a read was never written (every canvas pixel
// has a top byte of 0). Header-only, so that the fuzz targets and the DLL
// tests can use it without the rest of the support library.
#ifndef PELKIN_TESTS_GUARDED_FRAME_H
#define PELKIN_TESTS_GUARDED_FRAME_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelkin_test {

class GuardedFrame {
public:
    static constexpr uint32_t kGuard = 0xDEADBEEFu;
    static constexpr uint32_t kPoison = 0xA5A5A5A5u;

    explicit GuardedFrame(size_t words, size_t guardWords = 64)
        : words_(words), guardWords_(guardWords), storage_(words + 2 * guardWords, kGuard) {
        poison();
    }

    uint32_t *data() { return storage_.data() + guardWords_; }
    size_t size() const { return words_; }
    // Refills the frame (not the guards) with kPoison.
    void poison() { fill(kPoison); }
    // Fills the frame (not the guards) with one value.
    void fill(uint32_t value) { std::fill(begin(), end(), value); }
    bool guardsIntact() const {
        return std::all_of(storage_.begin(), begin(), isGuard) && std::all_of(end(), storage_.end(), isGuard);
    }
    // Frame words that still hold kPoison.
    size_t poisonedWords() const { return static_cast<size_t>(std::count(begin(), end(), kPoison)); }
    // True when every frame word holds a canvas pixel (top byte 0), which
    // kPoison is not: every word written, and in pixel format.
    bool allPixels() const {
        return std::all_of(begin(), end(), [](uint32_t word) { return word >> 24 == 0; });
    }
    std::vector<uint32_t> pixels() const { return std::vector<uint32_t>(begin(), end()); }

private:
    static bool isGuard(uint32_t word) { return word == kGuard; }
    std::vector<uint32_t>::const_iterator begin() const {
        return storage_.begin() + static_cast<std::ptrdiff_t>(guardWords_);
    }
    std::vector<uint32_t>::const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(words_); }
    std::vector<uint32_t>::iterator begin() { return storage_.begin() + static_cast<std::ptrdiff_t>(guardWords_); }
    std::vector<uint32_t>::iterator end() { return begin() + static_cast<std::ptrdiff_t>(words_); }

    size_t words_;
    size_t guardWords_;
    std::vector<uint32_t> storage_;
};

}  // namespace pelkin_test

#endif
