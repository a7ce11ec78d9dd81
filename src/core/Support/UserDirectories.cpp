#include "Support/UserDirectories.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace purslet {

std::filesystem::path xdgBaseDirectory(const char* variable, const std::filesystem::path& fallback) {
    if (const char* value = std::getenv(variable);
        value && *value && std::filesystem::path(value).is_absolute())
        return value;
    std::filesystem::path home;
    if (const char* value = std::getenv("HOME"); value && *value)
        home = value;
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        home = entry->pw_dir;
    return home / fallback;
}

std::error_code createPrivateDirectories(const std::filesystem::path& directory) {
    if (directory.empty())
        return {};
    std::error_code error;
    if (std::filesystem::is_directory(directory, error))
        return {};
    const std::filesystem::path parent = directory.parent_path();
    if (parent != directory) {
        if (const std::error_code failed = createPrivateDirectories(parent))
            return failed;
    }
    // mkdir rather than create_directories: the mode applies at creation, so no other user can
    // look in between creating the folder and narrowing it.
    if (::mkdir(directory.c_str(), 0700) != 0) {
        if (errno != EEXIST)
            return {errno, std::generic_category()};
    } else {
        // The new entry is durable only once its parent is synced: without it a power loss may
        // keep the files written inside and lose the folder that names them. Each new folder's
        // parent is synced in turn, up to the first folder that was there.
        const std::filesystem::path above = parent.empty() ? std::filesystem::path(".") : parent;
        const int fd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {errno, std::generic_category()};
        const int synced = ::fsync(fd);
        const int syncError = errno;
        ::close(fd);
        // Some file systems cannot sync a directory (EINVAL): there is nothing more to do.
        if (synced != 0 && syncError != EINVAL)
            return {syncError, std::generic_category()};
    }
    if (!std::filesystem::is_directory(directory, error))
        return error ? error : std::make_error_code(std::errc::not_a_directory);
    return {};
}

} // namespace purslet
