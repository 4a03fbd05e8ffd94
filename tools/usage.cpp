/*
 * Prints the tool's fixed texts and its version to whichever stream the caller passes. main sends
 * the help and the version to stdout and returns success, and sends the hint to stderr together
 * with the usage status. The help is a single literal and repeats limits, defaults and exit
 * statuses that the code defines elsewhere, so a change to one of those needs the same change
 * here. The version, by contrast, is asked of the library at run time and needs no editing in this
 * code.
 */
#include "usage.h"

#include "pelkin.h"

namespace pelkin_cli {

void printHelp(std::FILE *out) {
    // The adjacent literals join into one string, so each line has to carry its own \n and quotes
    // inside the text are escaped. fputs prints it as it stands, so a percent sign added to the
    // text would need no doubling. Some figures have a counterpart in code: the 13 bytes are
    // kHeaderBytes, and 2^31 - 1 is the canvas limit that diagnoseRefusal tests. The --standard
    // paragraph likewise describes startStandard, which rejects a --seek outside 0 to frames - 1
    // but quietly cuts --count down to the frames that are left.
    std::fputs(
        "Usage: pelkin COMMAND [OPTIONS] FILE...\n"
        "Shows what the pelkin library makes of a GIF: the frames it lists, the delay,\n"
        "the canvas, and the frames themselves as it delivers them.\n"
        "\n"
        "Commands:\n"
        "  info FILE...          frame count, delay in ms, canvas width x height, file size\n"
        "      --frames          also read the frames in order; for each, its number, the\n"
        "                        frame counter after the read and a checksum: FNV-1a 32 over\n"
        "                        the pixel words, each word's bytes from the lowest up\n"
        "      --json            print a JSON array, one object per FILE\n"
        "  frames FILE -o DIR    write the frames as DIR/frame-NNNN.png (RGB, 8 bits),\n"
        "                        NNNN the frame counter before the read\n"
        "  sheet FILE -o OUT.png a contact sheet: the frames in a grid, numbered\n"
        "      --cell N          longest side of a thumbnail (default 128); larger frames\n"
        "                        are shrunk with a box filter, frames of at most N/2 are\n"
        "                        enlarged by a whole factor\n"
        "      --columns N       columns of the grid (default: about square)\n"
        "\n"
        "Options of every command:\n"
        "  --seek N              MorvanePelkinSetPositon(N) before the first read (the\n"
        "                        library clamps N to the listed frames)\n"
        "  --count N             read N frames (default: every listed frame from the\n"
        "                        counter on, and at least 1: every read delivers a frame)\n"
        "  --by-name             open with MorvanePelkinOpenByFileName (the file cache)\n"
        "                        instead of reading the file and opening the buffer\n"
        "  --standard            play through the standard playback calls instead, as\n"
        "                        browsers show GIFs (disposal, transparency on every\n"
        "                        frame, the screen as stored): info lists every frame\n"
        "                        with its delay, disposal, changed rectangle (left,top\n"
        "                        widthxheight), whether its data was whole and its\n"
        "                        checksum, and the loop count (repeats after the first\n"
        "                        play, -1 forever) and whether the stream was cut short;\n"
        "                        frames writes RGBA PNGs, NNNN the frame's index; sheet\n"
        "                        draws the frames over a checkerboard. --seek N must\n"
        "                        name a frame (0 to frames - 1); --count N reads at\n"
        "                        most N, up to the last frame; --by-name opens with\n"
        "                        MorvanePelkinOpenAnimationFile\n"
        "  -o, --output PATH     where frames and sheet write\n"
        "  -h, --help            this text\n"
        "  --version             the version\n"
        "\n"
        "frames and sheet show a progress line on stderr when it is a terminal.\n"
        "A stream that ends before its trailer is noted (info: a note line and\n"
        "\"truncated\" in JSON; frames and sheet: on stderr); the exit status stays 0.\n"
        "Without --by-name the tool reads the file itself, FIFOs and devices too.\n"
        "\n"
        "Exit status (info with several files: that of the first one that failed):\n"
        "  0  success\n"
        "  1  the library refused a file whose header looks right (out of memory?)\n"
        "  2  bad command line\n"
        "  3  the file is missing, unreadable, a directory, 2 GiB or larger, or (with\n"
        "     --by-name) not a regular file: a FIFO or a device\n"
        "  4  the file is empty\n"
        "  5  the file is shorter than the 13 bytes of header and screen descriptor\n"
        "  6  the file does not begin with \"GIF\"\n"
        "  7  the pixel aspect byte (offset 12) is not 0; the library refuses those\n"
        "  8  the canvas is too large: width * height * 4 above 2^31 - 1 bytes\n"
        "  9  an output file or folder could not be written\n"
        "  10  --standard: the stream ends before its first image\n",
        out);
}

// The library's own answer, which for this statically linked tool is also
// the header's.
void printVersion(std::FILE *out) {
    const uint32_t version = MorvanePelkinGetVersion();
    // The number packs three parts: the lowest byte is the last part, the next byte the middle
    // one, and everything from bit 16 up the first. As an example, 0x00020103 prints as 2.1.3. The
    // casts make each argument the unsigned int that %u expects.
    std::fprintf(out, "pelkin %u.%u.%u\n", static_cast<unsigned>(version >> 16),
                 static_cast<unsigned>((version >> 8) & 0xFFu), static_cast<unsigned>(version & 0xFFu));
}

// main calls this in two cases: after the parser's own error message, and alone when the arguments
// parse but name no command.
void printUsageHint(std::FILE *out) { std::fputs("Try 'pelkin --help'.\n", out); }

}  // namespace pelkin_cli
