// frame_sequence.h - which frames a command reads, and reading them.
//
// Every command reads the same way a player does: an optional seek, then
// frames one after another. Without --count that is every listed frame
// from the counter on, and at least one, since every read delivers a
// frame even when the open listed none.
#ifndef PELKIN_TOOLS_FRAME_SEQUENCE_H
#define PELKIN_TOOLS_FRAME_SEQUENCE_H

#include <cstdint>
#include <memory>

#include "cli_args.h"
#include "gif_input.h"

namespace pelkin_cli {

struct FrameSequence {
    int32_t firstCounter = 0;  // the frame counter before the first read
    int32_t count = 0;         // frames to read
};

// Seeks when the options ask for it and works out how many frames to read.
FrameSequence startSequence(const GifInput &input, const CliOptions &options);

// The caller's frame buffer: width * height words of 0x00RRGGBB.
struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint32_t[]> pixels;
};

// A canvas of the size the open reported, never without storage (a 0-wide
// canvas still gets a word, so the library always gets a non-null buffer).
// Returns false when the memory cannot be had.
bool allocateCanvas(const GifInput &input, Canvas *canvas);

struct FrameRead {
    int32_t counterBefore;  // the frame's number, as files and labels show it
    int32_t counterAfter;   // MorvanePelkinGetPositon after the read
};

// Reads the next frame into the canvas.
FrameRead readNextFrame(const GifInput &input, Canvas *canvas);

}  // namespace pelkin_cli

#endif
