#include "Support/AtomicFile.h"

#include "Support/FileDescriptor.h"
#include "Support/FileError.h"
#include "Support/UUID.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

namespace purslet {

namespace {

// A side file is ".<target>.<tag><suffix>", the tag being the first hex digits of a UUID.
constexpr std::size_t kSideTagLength = 8;
constexpr std::string_view kSideSuffix = ".partial";

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

namespace {

// Puts `side` at `path`; false when `replace` is off and `path` exists. Sets errno on failure.
int placeFile(const std::filesystem::path& side, const std::filesystem::path& path, bool replace) {
    if (replace)
        return ::rename(side.c_str(), path.c_str()) == 0 ? 1 : -1;
    if (::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 1;
    if (errno == EEXIST)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // A file system without the flag: a hard link fails the same way when `path` exists.
    if (::link(side.c_str(), path.c_str()) != 0)
        return errno == EEXIST ? 0 : -1;
    ::unlink(side.c_str());
    return 1;
}

bool writeAtomically(const std::filesystem::path& path, const FilePieces& produce, bool replace);

FilePieces whole(std::string_view bytes) {
    return [bytes](const std::function<void(std::string_view)>& append) { append(bytes); };
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    (void)writeAtomically(path, whole(bytes), true);
}

bool writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return writeAtomically(path, whole(bytes), false);
}

bool writeNewFileAtomicallyFrom(const std::filesystem::path& path, const FilePieces& produce) {
    return writeAtomically(path, produce, false);
}

void writeFileAtomicallyFrom(const std::filesystem::path& path, const FilePieces& produce) {
    (void)writeAtomically(path, produce, true);
}

namespace {

bool writeAtomically(const std::filesystem::path& path, const FilePieces& produce, bool replace) {
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // O_EXCL on a fresh random name: never follows or reuses a file someone else placed there.
    std::filesystem::path side;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        side = directory / ("." + path.filename().string() + "." + makeUUID().substr(0, kSideTagLength) +
                            std::string(kSideSuffix));
        fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError(path, lastSystemError());
    FileDescriptor file(fd);
    // Held until the descriptor closes: a start-up cleanup never takes a side file still being
    // written. The file is ours alone (O_EXCL), so the lock is free.
    (void)::flock(file.get(), LOCK_EX | LOCK_NB);

    auto fail = [&](std::error_code code) {
        if (file.valid())
            (void)file.close();
        ::unlink(side.c_str());
        throw FileError(path, code);
    };

    // The creation mode is narrowed by the umask; make it exactly owner read and write.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        fail(lastSystemError());

    const auto append = [&](std::string_view bytes) {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(file.get(), data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail(lastSystemError());
            }
            if (written == 0)
                fail(std::make_error_code(std::errc::io_error));
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    };
    try {
        produce(append);
    } catch (...) {
        // A failed append has removed the side file already (and closed it); anything else
        // the producer throws leaves it here to remove.
        if (file.valid()) {
            (void)file.close();
            ::unlink(side.c_str());
        }
        throw;
    }
    if (::fsync(file.get()) != 0)
        fail(lastSystemError());
    if (file.close() != 0)
        fail(lastSystemError());
    const int placed = placeFile(side, path, replace);
    if (placed < 0)
        fail(lastSystemError());
    if (placed == 0) {
        ::unlink(side.c_str());
        return false;
    }

    // Make the new name itself durable. The file is complete and in place already, so a
    // directory that cannot be synced is not a failed write.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

std::optional<std::string> atomicWriteTarget(std::string_view name) {
    const std::size_t fixed = 1 + 1 + kSideTagLength + kSideSuffix.size();
    if (name.size() <= fixed || name.front() != '.' || !name.ends_with(kSideSuffix))
        return std::nullopt;
    const std::string_view tagged = name.substr(0, name.size() - kSideSuffix.size());
    const std::string_view tag = tagged.substr(tagged.size() - kSideTagLength);
    if (tagged[tagged.size() - kSideTagLength - 1] != '.')
        return std::nullopt;
    for (const char c : tag)
        if (!isUpperHex(c))
            return std::nullopt;
    return std::string(tagged.substr(1, tagged.size() - kSideTagLength - 2));
}

namespace {

// The sweep of `directory` for the side files whose target `wanted` accepts.
template <typename Wanted> std::size_t sweepSideFiles(const std::filesystem::path& directory, Wanted wanted) {
    std::size_t removed = 0;
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    DIR* listing = ::fdopendir(dirFd);
    if (listing == nullptr) {
        ::close(dirFd);
        return removed;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        const auto target = atomicWriteTarget(name);
        if (!target || !wanted(std::string_view(*target)))
            continue;
        // Never follows a link and never waits on a FIFO placed under such a name.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        FileDescriptor file(fd);
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A write still running holds the lock; a killed one released it with its process.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing); // closes dirFd too
    return removed;
}

} // namespace

std::size_t removeLeftoverSideFiles(const std::filesystem::path& directory,
                                    std::initializer_list<std::string_view> targetPrefixes) {
    return sweepSideFiles(directory, [targetPrefixes](std::string_view target) {
               for (const std::string_view prefix : targetPrefixes)
                   if (target.starts_with(prefix))
                       return true;
               return false;
           });
}

std::size_t removeLeftoverSideFilesOf(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    if (name.empty())
        return {};
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    return sweepSideFiles(directory, [&name](std::string_view candidate) { return candidate == name; });
}

} // namespace purslet
