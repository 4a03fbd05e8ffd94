// png_writer.h - writing an RGB or RGBA picture as an 8-bit PNG file with
// libpng.
#ifndef PELKIN_TOOLS_PNG_WRITER_H
#define PELKIN_TOOLS_PNG_WRITER_H

#include <string>

#include "raster.h"

namespace pelkin_cli {

// False with a reason in `error` when the file cannot be written, or the
// picture has no pixels (PNG has no 0-wide or 0-high images).
bool writePng(const std::string &path, const RgbImage &image, std::string *error);

}  // namespace pelkin_cli

#endif
