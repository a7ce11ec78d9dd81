#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace purslet {

// Which kinds of file readWholeFile accepts.
enum class FileKinds {
    // Regular files, and devices and pipes (cut off at the limit).
    anyReadable,
    // Regular files only; anything else (a FIFO, a device, a socket) is refused before it is read.
    regularOnly,
};

// Reads a whole file, refusing files larger than maxBytes (FileError with EFBIG) before
// reading them; input without a known size (a device, a pipe) is cut off at maxBytes the same
// way. Never waits for a writer: the file is opened without blocking, so a FIFO without one
// reads as empty. With FileKinds::regularOnly anything but a regular file (after symbolic links)
// is refused with FileError EINVAL.
[[nodiscard]] std::string readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                        FileKinds kinds = FileKinds::anyReadable);

} // namespace purslet
