#pragma once

#include "Support/AppError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace purslet {

// A file-system failure (no space, no permission, unreadable file) with a clear description
// naming the file and the system's reason.
class FileError : public AppError {
  public:
    enum class Operation { read, write };
    FileError(std::filesystem::path path, std::error_code code, Operation operation = Operation::write);
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::error_code code() const { return m_code; }
    [[nodiscard]] Operation operation() const { return m_operation; }
    [[nodiscard]] std::string description() const override;

  private:
    std::filesystem::path m_path;
    std::error_code m_code;
    Operation m_operation;
};

// A new random UUID in upper-case 8-4-4-4-12 form.
[[nodiscard]] std::string makeUUID();

// <temporary directory>/<prefix><UUID><extension>. Throws FileError naming that file when the
// temporary directory is missing or not a directory.
[[nodiscard]] std::filesystem::path newTemporaryFileLocation(std::string_view prefix,
                                                             std::string_view extension);

// Writes bytes to a side file in the same directory (mode 0600), flushes it to disk and renames
// it into place. On failure the side file is removed, nothing is left at `path`, and FileError
// is thrown.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file, refusing files larger than maxBytes (FileError with EFBIG) before
// reading them; input without a known size (a device, a pipe) is cut off at maxBytes the same
// way. Never waits for a writer: a FIFO without one reads as empty.
[[nodiscard]] std::string readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace purslet
