/*
 * Carries the details of a failed file operation; lastSystemError must run before errno changes
 * again.
 */
#include "Support/FileError.h"

#include <cerrno>

namespace purslet {

FileError::FileError(std::filesystem::path path, std::error_code code, Operation operation)
    : m_path(std::move(path)), m_code(code), m_operation(operation) {}

std::error_code lastSystemError() {
    return {errno, std::generic_category()};
}

} // namespace purslet
