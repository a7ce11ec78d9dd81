#pragma once

#include "Support/AppError.h"

#include <filesystem>
#include <string>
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
    // Defined in Localization/FileErrorText.cpp, beside the texts it is made of.
    [[nodiscard]] std::string description() const override;

  private:
    std::filesystem::path m_path;
    std::error_code m_code;
    Operation m_operation;
};

// errno as an error code, for the call that just failed.
[[nodiscard]] std::error_code lastSystemError();

} // namespace purslet
