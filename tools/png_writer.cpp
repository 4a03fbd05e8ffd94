/*
 * Stores a picture as a PNG file and leaves no partial file behind when writing fails. Size,
 * opening, encoding and closing are checked in turn, and the first failure supplies the text in
 * `error`.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelkin_cli {

// libpng's simplified interface reports errors through its return value,
// so no setjmp/longjmp crosses our frames.
bool writePng(const std::string &path, const RgbImage &image, std::string *error) {
    // Checked before fopen, so an empty picture neither creates nor truncates a file.
    if (image.width <= 0 || image.height <= 0) {
        *error = "a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " picture cannot be stored as PNG";
        return false;
    }
    // Cleared so that a nonzero value after fopen fails comes from that call.
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = errno ? std::strerror(errno) : "cannot be created";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The row stride counts components, which at 8 bits each are bytes: 100 RGB pixels give 300.
    const int written = png_image_write_to_stdio(&png, file, 0, image.rgb.get(),
                                                 static_cast<png_int_32>(image.width) * image.channels,
                                                 nullptr);
    if (!written) *error = png.message[0] ? png.message : "libpng could not write it";
    png_image_free(&png);
    // Closing flushes buffered data, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) *error = std::strerror(errno);
    if (!written || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace pelkin_cli
