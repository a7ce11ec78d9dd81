#include "Support/AtomicFile.h"

#include "Support/Localization/L10n.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purslet {

namespace {

// The system's reason in the interface language where we have a text of our own, else the
// system's message (which is English).
std::string reasonText(std::error_code code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return L10n::t("There is not enough free space.");
        case EACCES:
        case EPERM:
            return L10n::t("Permission was denied.");
        case EFBIG:
            return L10n::t("The file is too large.");
        case EROFS:
            return L10n::t("The disk is read-only.");
        case ENOENT:
            return L10n::t("The file or its folder does not exist.");
        default:
            break;
        }
    }
    std::string message = code.message();
    if (message.empty())
        return message;
    if (message.back() != '.')
        message += '.';
    return message;
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Closes now and reports close's own failure (a delayed write error shows up here).
    [[nodiscard]] int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

std::array<std::uint8_t, 16> randomBytes() {
    static thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return bytes;
}

} // namespace

FileError::FileError(std::filesystem::path path, std::error_code code, Operation operation)
    : m_path(std::move(path)), m_code(code), m_operation(operation) {}

std::string FileError::description() const {
    const std::string name = m_path.filename().string();
    std::string text = m_operation == Operation::read ? L10n::format("Could not read the file “%@”.", name)
                                                      : L10n::format("Could not write the file “%@”.", name);
    const std::string reason = reasonText(m_code);
    if (!reason.empty()) {
        text += ' ';
        text += reason;
    }
    return text;
}

std::string makeUUID() {
    auto bytes = randomBytes();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::filesystem::path newTemporaryFileLocation(std::string_view prefix, std::string_view extension) {
    std::string name(prefix);
    name += makeUUID();
    name += extension;
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) {
        // The error names the file that could not be written, as every other write error does.
        const char* configured = std::getenv("TMPDIR");
        throw FileError(std::filesystem::path(configured && *configured ? configured : "/tmp") / name, error);
    }
    return directory / name;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // O_EXCL on a fresh random name: never follows or reuses a file someone else placed there.
    std::filesystem::path side;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        side = directory / ("." + path.filename().string() + "." + makeUUID().substr(0, 8) + ".partial");
        fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError(path, lastError());
    FileDescriptor file(fd);

    auto fail = [&](std::error_code code) {
        if (file.valid())
            (void)file.close();
        ::unlink(side.c_str());
        throw FileError(path, code);
    };

    // The creation mode is narrowed by the umask; make it exactly owner read and write.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        fail(lastError());

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(lastError());
        }
        if (written == 0)
            fail(std::make_error_code(std::errc::io_error));
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(file.get()) != 0)
        fail(lastError());
    if (file.close() != 0)
        fail(lastError());
    if (::rename(side.c_str(), path.c_str()) != 0)
        fail(lastError());

    // Make the new name itself durable. The file is complete and in place already, so a
    // directory that cannot be synced is not a failed write.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Without O_NONBLOCK a FIFO would hold the (main) thread until some writer appeared; with it
    // a FIFO without writer reads as empty. Regular files are not affected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path, lastError(), FileError::Operation::read);
    FileDescriptor file(fd);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw FileError(path, lastError(), FileError::Operation::read);
    if (S_ISDIR(info.st_mode))
        throw FileError(path, std::make_error_code(std::errc::is_a_directory), FileError::Operation::read);
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw FileError(path, std::make_error_code(std::errc::file_too_large), FileError::Operation::read);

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
            throw FileError(path, lastError(), FileError::Operation::read);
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
            throw FileError(path, lastError(), FileError::Operation::read);
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            throw FileError(path, std::make_error_code(std::errc::file_too_large),
                            FileError::Operation::read);
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace purslet
