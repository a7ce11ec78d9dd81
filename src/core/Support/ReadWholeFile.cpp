#include "Support/ReadWholeFile.h"

#include "Support/FileDescriptor.h"
#include "Support/FileError.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purslet {

std::string readWholeFile(const std::filesystem::path& path, std::size_t maxBytes, FileKinds kinds) {
    constexpr auto read = FileError::Operation::read;
    // Without O_NONBLOCK a FIFO would hold the (main) thread until some writer appeared; with it
    // a FIFO without writer reads as empty. Regular files are not affected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path, lastSystemError(), read);
    FileDescriptor file(fd);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw FileError(path, lastSystemError(), read);
    if (S_ISDIR(info.st_mode))
        throw FileError(path, std::make_error_code(std::errc::is_a_directory), read);
    if (kinds == FileKinds::regularOnly && !S_ISREG(info.st_mode))
        throw FileError(path, std::make_error_code(std::errc::invalid_argument), read);
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw FileError(path, std::make_error_code(std::errc::file_too_large), read);

    // Read straight into a buffer of the reported size; whatever follows (a file that grew,
    // a pipe) is appended in chunks, within the limit.
    std::string bytes;
    if (S_ISREG(info.st_mode))
        bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(path, lastSystemError(), read);
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(path, lastSystemError(), read);
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            throw FileError(path, std::make_error_code(std::errc::file_too_large), read);
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace purslet
