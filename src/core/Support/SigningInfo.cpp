#include "Support/SigningInfo.h"

#include "Support/Clock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <system_error>

namespace purslet::SigningInfo {

namespace {

std::optional<std::filesystem::path>& pathOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}

// The running executable stands for the developer build, when it runs where it was built
// (stat follows /proc/self/exe to the running file even after a rebuild replaced it).
std::optional<std::filesystem::path> executablePath() {
    if (const auto& path = pathOverride()) {
        return *path;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !runsFromBuildTree(executable, buildTreeDirectory())) {
        return std::nullopt;
    }
    return "/proc/self/exe";
}

Date dateOf(std::int64_t seconds, std::uint32_t nanoseconds) {
    return Date(static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9);
}

} // namespace

std::optional<std::filesystem::path> buildTreeDirectory() {
#ifdef PURSLET_BUILD_TREE_BIN_DIR
    return std::filesystem::path(PURSLET_BUILD_TREE_BIN_DIR);
#else
    return std::nullopt;
#endif
}

bool runsFromBuildTree(const std::filesystem::path& executable,
                       const std::optional<std::filesystem::path>& buildTree) {
    if (!buildTree || executable.empty()) {
        return false;
    }
    std::error_code error;
    const auto folder = std::filesystem::canonical(executable, error).parent_path();
    if (error) {
        return false;
    }
    const auto tree = std::filesystem::canonical(*buildTree, error);
    return !error && folder == tree;
}

std::optional<Date> installedAt() {
    const auto executable = executablePath();
    if (!executable) {
        return std::nullopt;
    }
    const std::string path = executable->string();
#if defined(STATX_MTIME) && defined(STATX_BTIME)
    // Both times in one request; the symbolic link /proc/self/exe is followed to the file.
    struct statx attributes {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &attributes) != 0) {
        return std::nullopt;
    }
    if ((attributes.stx_mask & STATX_MTIME) != 0) {
        return dateOf(attributes.stx_mtime.tv_sec, attributes.stx_mtime.tv_nsec);
    }
    if ((attributes.stx_mask & STATX_BTIME) != 0) {
        return dateOf(attributes.stx_btime.tv_sec, attributes.stx_btime.tv_nsec);
    }
    return std::nullopt;
#else
    // Without statx there is no creation time to fall back on; stat always has the modification time.
    struct stat attributes {};
    if (stat(path.c_str(), &attributes) != 0) {
        return std::nullopt;
    }
    return dateOf(attributes.st_mtim.tv_sec, static_cast<std::uint32_t>(attributes.st_mtim.tv_nsec));
#endif
}

std::optional<std::int64_t> daysLeft() {
    const auto installed = installedAt();
    if (!installed) {
        return std::nullopt;
    }
    constexpr double signatureLifetime = 604800.0; // seven days of 86400 seconds
    const double secondsLeft = (*installed + signatureLifetime) - Clock::now();
    const double days = std::ceil(secondsLeft / 86400.0);
    // A clock or file time far off (or not a number) still gives a whole number of days.
    if (std::isnan(days)) {
        return std::nullopt;
    }
    constexpr double limit = 9.0e15;
    if (days > limit) {
        return static_cast<std::int64_t>(limit);
    }
    if (days < -limit) {
        return -static_cast<std::int64_t>(limit);
    }
    return static_cast<std::int64_t>(days);
}

void setExecutablePathForTesting(std::optional<std::filesystem::path> path) {
    pathOverride() = std::move(path);
}

} // namespace purslet::SigningInfo
