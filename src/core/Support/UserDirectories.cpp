#include "Support/UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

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

} // namespace purslet
