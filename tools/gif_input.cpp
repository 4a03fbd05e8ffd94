#include "gif_input.h"

#include "file_bytes.h"
#include "open_diagnosis.h"
#include "stream_end.h"

namespace pelkin_cli {

std::string unreadableMessage(const std::string &reason) {
    return (reason.compare(0, 3, "is ") == 0 ? "" : "cannot be read: ") + reason;
}

bool readForBuffer(const std::string &path, std::vector<uint8_t> *bytes, const uint8_t **data,
                   OpenError *error) {
    FileRead file = readFileBytes(path, -1);
    if (!file.ok) {
        *error = {kExitUnreadable, "unreadable", unreadableMessage(file.error)};
        return false;
    }
    *bytes = std::move(file.bytes);
    // An empty vector may have no storage at all; the library wants a
    // non-null pointer even for 0 bytes, and refuses those itself.
    static const uint8_t kNoBytes[1] = {0};
    *data = bytes->empty() ? kNoBytes : bytes->data();
    return true;
}

namespace {

// After a refusal by name. The library opens only regular files, so
// anything else is named from what stat says, never opened: a FIFO without
// a writer would block the tool where the library did not.
bool explainRefusal(const std::string &path, OpenError *error) {
    FileRead head = readFileBytes(path, static_cast<int64_t>(kHeaderBytes), FileKinds::kRegularOnly);
    if (!head.ok) {
        *error = {kExitUnreadable, head.notRegularFile ? "not-a-regular-file" : "unreadable",
                  head.notRegularFile ? head.error + "; by name the library opens only regular files"
                                      : unreadableMessage(head.error)};
        return false;
    }
    if (head.fileSize > kMaxGifBytes) {
        *error = {kExitUnreadable, "unreadable",
                  "is 2 GiB or larger (" + std::to_string(head.fileSize) +
                      " bytes); the library takes at most 2147483647"};
        return false;
    }
    const int64_t size = head.fileSize >= 0 ? head.fileSize : static_cast<int64_t>(head.bytes.size());
    Diagnosis diagnosis = diagnoseRefusal(head.bytes.data(), head.bytes.size(), size);
    *error = {diagnosis.code, diagnosis.key, diagnosis.message};
    return false;
}

// What the tool shows beside the open's numbers, from the bytes the
// handle reads (an open succeeds only with the 13 bytes of header and
// screen descriptor there).
void describeStream(const uint8_t *data, size_t size, GifInput *input) {
    input->screenWidth = data[6] | (data[7] << 8);
    input->screenHeight = data[8] | (data[9] << 8);
    input->endsBeforeTrailer = endsBeforeTrailer(data, size);
}

}  // namespace

bool openGif(const std::string &path, bool byName, GifInput *input, OpenError *error) {
    *input = GifInput();
    input->openedByName = byName;
    if (byName) {
        const uint8_t *data = nullptr;
        int32_t size = 0;
        input->handle = MorvanePelkinOpenByFileName(&data, &size, path.c_str(), &input->frameCount,
                                                    &input->delayMs, &input->width, &input->height);
        if (!input->handle) return explainRefusal(path, error);
        input->fileSize = size;
        describeStream(data, static_cast<size_t>(size), input);
        return true;
    }

    const uint8_t *data = nullptr;
    if (!readForBuffer(path, &input->bytes, &data, error)) return false;
    input->fileSize = static_cast<int64_t>(input->bytes.size());
    input->handle = MorvanePelkinOpenByBuffer(data, static_cast<int32_t>(input->bytes.size()),
                                              &input->frameCount, &input->delayMs, &input->width,
                                              &input->height);
    if (!input->handle) {
        Diagnosis diagnosis = diagnoseRefusal(input->bytes.data(), input->bytes.size(), input->fileSize);
        *error = {diagnosis.code, diagnosis.key, diagnosis.message};
        input->bytes.clear();
        return false;
    }
    describeStream(data, input->bytes.size(), input);
    return true;
}

void closeGif(GifInput *input) {
    MorvanePelkinClose(input->handle);
    input->handle = nullptr;
    input->bytes.clear();
    input->bytes.shrink_to_fit();
}

}  // namespace pelkin_cli
