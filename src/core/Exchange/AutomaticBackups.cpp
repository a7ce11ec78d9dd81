#include "Exchange/AutomaticBackups.h"

#include "Exchange/Backup.h"
#include "Exchange/ExchangeFiles.h"
#include "Localization/DateFormatting.h"
#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/UserDirectories.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include <sys/stat.h>

namespace purslet::AutomaticBackups {

namespace {

bool digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The day and sequence of one of our names, or none.
std::optional<Entry> parseName(std::string_view name) {
    const std::string_view prefix = ExchangeFiles::backupPrefix;
    const std::string_view extension = ExchangeFiles::backupExtension;
    if (!name.starts_with(prefix) || !name.ends_with(extension))
        return std::nullopt;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    // YYYY-MM-DD
    if (rest.size() < 10 || !digits(rest.substr(0, 4)) || rest[4] != '-' || !digits(rest.substr(5, 2)) ||
        rest[7] != '-' || !digits(rest.substr(8, 2)))
        return std::nullopt;
    Entry entry;
    entry.day = std::string(rest.substr(0, 10));
    rest.remove_prefix(10);
    if (rest.empty())
        return entry;
    // -N with N from 2, no leading zero
    if (rest.size() < 2 || rest.size() > 6 || rest[0] != '-' || !digits(rest.substr(1)) || rest[1] == '0')
        return std::nullopt;
    int sequence = 0;
    std::from_chars(rest.data() + 1, rest.data() + rest.size(), sequence);
    if (sequence < 2)
        return std::nullopt;
    entry.sequence = sequence;
    return entry;
}

bool newer(const Entry& a, const Entry& b) {
    return a.day != b.day ? a.day > b.day : a.sequence > b.sequence;
}

} // namespace

std::filesystem::path defaultFolder() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "purslet" / "backups";
}

std::string fileName(Date day, int sequence) {
    std::string name = std::string(ExchangeFiles::backupPrefix) + isoDay(day);
    if (sequence > 1)
        name += "-" + std::to_string(sequence);
    return name + std::string(ExchangeFiles::backupExtension);
}

bool isBackupName(std::string_view name) {
    return parseName(name).has_value();
}

std::vector<Entry> list(const std::filesystem::path& folder) {
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::filesystem::path& path = it->path();
        auto entry = parseName(path.filename().string());
        if (!entry)
            continue;
        // A link or a folder under our name is not ours to count or remove.
        std::error_code statError;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, statError)))
            continue;
        entry->path = path;
        entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(), newer);
    return entries;
}

std::size_t rotate(const std::filesystem::path& folder, std::size_t keep) {
    const std::vector<Entry> entries = list(folder);
    std::size_t removed = 0;
    for (std::size_t i = keep; i < entries.size(); ++i) {
        std::error_code error;
        if (std::filesystem::remove(entries[i].path, error))
            ++removed;
    }
    return removed;
}

std::filesystem::path write(const std::filesystem::path& folder, const ExchangeSnapshot& snapshot, Date now) {
    if (const std::error_code failed = createPrivateDirectories(folder))
        throw FileError(folder / fileName(now), failed);
    // createPrivateDirectories leaves an existing folder as it is; a link to elsewhere is refused.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        throw FileError(folder / fileName(now), std::make_error_code(std::errc::not_a_directory));

    const std::string bytes = Backup::encode(snapshot, now);

    // The day's first free name: a backup never replaces another.
    std::filesystem::path target;
    for (int sequence = 1; sequence < 100000; ++sequence) {
        target = folder / fileName(now, sequence);
        std::error_code existsError;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, existsError)))
            break;
    }
    writeFileAtomically(target, bytes);
    (void)rotate(folder);
    return target;
}

} // namespace purslet::AutomaticBackups
