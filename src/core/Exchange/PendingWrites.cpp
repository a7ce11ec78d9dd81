#include "Exchange/PendingWrites.h"

#include "Support/AtomicFile.h"
#include "Support/FileDescriptor.h"
#include "Support/UUID.h"
#include "Support/UserDirectories.h"

#include <charconv>
#include <optional>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purslet::PendingWrites {

namespace {

constexpr std::string_view kNoteSuffix = ".pending";
// A note being made; renamed to its final name once whole and locked.
constexpr std::string_view kNewSuffix = ".pending.new";
// No path is longer; a larger file is not a note of ours.
constexpr std::size_t kMaxNote = 16 * 1024;

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& folderSetting() {
    static std::filesystem::path folder;
    return folder;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// "<length>\n<path>": a note cut short by a kill never reads as another, shorter path.
std::string encode(const std::filesystem::path& destination) {
    const std::string& path = destination.native();
    return std::to_string(path.size()) + "\n" + path;
}

std::optional<std::filesystem::path> decode(std::string_view text) {
    const std::size_t line = text.find('\n');
    if (line == std::string_view::npos)
        return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + line, length);
    if (error != std::errc() || end != text.data() + line || length == 0 || text.size() - line - 1 != length)
        return std::nullopt;
    return std::filesystem::path(std::string(text.substr(line + 1)));
}

// The note's text, or none when it is not a regular file of this user (or larger than a note).
std::optional<std::string> readNote(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > kMaxNote)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

} // namespace

std::filesystem::path defaultFolder() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "purslet" / "pending-writes";
}

void setFolder(std::filesystem::path folder) {
    const std::lock_guard lock(folderMutex());
    folderSetting() = std::move(folder);
}

std::filesystem::path folder() {
    const std::lock_guard lock(folderMutex());
    return folderSetting();
}

Note::Note(const std::filesystem::path& folder, const std::filesystem::path& destination) {
    if (folder.empty() || destination.empty() || createPrivateDirectories(folder))
        return;
    const std::string name = makeUUID();
    const std::filesystem::path making = folder / (name + std::string(kNewSuffix));
    const std::filesystem::path noted = folder / (name + std::string(kNoteSuffix));
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // Locked before it has its final name, and for as long as the descriptor stays open: a
    // start-up cleanup never takes a note whose write runs.
    const bool made = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, encode(destination)) &&
                      ::fsync(fd) == 0 && ::rename(making.c_str(), noted.c_str()) == 0;
    if (!made) {
        ::unlink(making.c_str());
        ::close(fd);
        return;
    }
    // The note must outlive a power loss as surely as the side file it is about.
    syncFolder(folder);
    m_path = noted;
    m_fd = fd;
}

Note::~Note() {
    if (m_fd < 0)
        return;
    // The write is over (placed or failed and cleaned up): nothing of it is left to remove.
    ::unlink(m_path.c_str());
    ::close(m_fd);
}

std::size_t removeInterrupted(const std::filesystem::path& folder) {
    if (folder.empty())
        return 0;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* listing = ::fdopendir(dirFd);
    if (listing == nullptr) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.ends_with(kNoteSuffix) || name.ends_with(kNewSuffix))
            names.emplace_back(name);
    }
    std::size_t removed = 0;
    for (const std::string& name : names) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        FileDescriptor file(fd);
        // The write it notes is still running.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const std::optional<std::string> text = readNote(file.get());
        if (!text)
            continue; // not ours: left alone
        // A note not yet whole was made before its write began: there is nothing to clean.
        const std::optional<std::filesystem::path> destination =
            name.ends_with(kNoteSuffix) ? decode(*text) : std::nullopt;
        // A side file a running write holds is that write's own, under a note of its own.
        if (destination)
            removed += removeLeftoverSideFilesOf(*destination);
        (void)::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(listing); // closes dirFd too
    return removed;
}

} // namespace purslet::PendingWrites
