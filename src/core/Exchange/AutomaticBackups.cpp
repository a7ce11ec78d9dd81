#include "Exchange/AutomaticBackups.h"

#include "Exchange/Backup.h"
#include "Exchange/ExchangeFiles.h"
#include "Exchange/InternetDate.h"
#include "Exchange/StoreBackup.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Store/StoreDatabase.h"
#include "Support/AtomicFile.h"
#include "Support/Calendar.h"
#include "Support/FileError.h"
#include "Support/UserDirectories.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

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
    if ((a.written > 0) != (b.written > 0))
        return a.written > 0; // kept in order since: written after every file from before
    if (a.written != b.written)
        return a.written > b.written;
    if (a.modified != b.modified)
        return a.modified > b.modified;
    return a.path.filename() > b.path.filename();
}

// Whether the file starts as a backup does: a JSON object whose first member is named. A file
// of zeros (a sparse file), or anything else under our name, is not ours to count or remove.
bool hasBackupHeader(int fd) {
    char head[64];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got <= 0)
        return false;
    std::string_view text(head, static_cast<std::size_t>(got));
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{')
        return false;
    const auto member = text.find_first_not_of(" \t\r\n", first + 1);
    return member != std::string_view::npos && text[member] == '"';
}

// The order file: one line per backup, "<number> <file name>".
std::map<std::string, std::uint64_t> readOrder(const std::filesystem::path& folder) {
    std::map<std::string, std::uint64_t> order;
    std::ifstream in(folder / std::string(orderFileName));
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + space, number);
        if (error != std::errc() || end != line.data() + space || number == 0)
            continue;
        const std::string name = line.substr(space + 1);
        if (isBackupName(name))
            order[name] = std::max(order[name], number);
    }
    return order;
}

// Records `name` as the newest backup written, forgetting files that are gone. A failure only
// costs the order (the files' times order them then).
void recordWritten(const std::filesystem::path& folder, const std::string& name) {
    std::map<std::string, std::uint64_t> order = readOrder(folder);
    std::uint64_t highest = 0;
    for (const auto& [file, number] : order)
        highest = std::max(highest, number);
    order[name] = highest + 1;
    std::string text;
    for (const auto& [file, number] : order) {
        std::error_code error;
        if (file != name && !std::filesystem::exists(std::filesystem::symlink_status(folder / file, error)))
            continue;
        text += std::to_string(number) + ' ' + file + '\n';
    }
    try {
        writeFileAtomically(folder / std::string(orderFileName), text);
    } catch (const FileError&) {
    }
}

// rename() that never replaces a file: false (errno EEXIST) when `to` exists, or on a failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the flag: a hard link fails the same way when `to` exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

void syncDirectory(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

std::filesystem::path defaultFolder() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "purslet" / "backups";
}

std::filesystem::path storeFolder(const std::filesystem::path& root, std::string_view identity) {
    if (identity.size() != 32 ||
        !std::all_of(identity.begin(), identity.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    return root / std::string(identity);
}

std::optional<std::filesystem::path> otherRecordedStore(const std::filesystem::path& folder,
                                                        const std::filesystem::path& store) {
    std::ifstream in(folder / std::string(storeRecordFileName));
    std::string line;
    if (!std::getline(in, line) || line.empty())
        return std::nullopt;
    const std::filesystem::path recorded(line);
    std::error_code error;
    if (!recorded.is_absolute() || !std::filesystem::is_regular_file(recorded, error))
        return std::nullopt; // moved or removed: the folder is free for the store found now
    if (std::filesystem::equivalent(recorded, store, error) || error)
        return std::nullopt;
    return recorded;
}

bool recordStore(const std::filesystem::path& folder, const std::filesystem::path& store) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(store, error).lexically_normal();
    if (error || createPrivateDirectories(folder))
        return false;
    std::ifstream in(folder / std::string(storeRecordFileName));
    std::string line;
    if (std::getline(in, line) && line == absolute.string())
        return true;
    try {
        writeFileAtomically(folder / std::string(storeRecordFileName), absolute.string() + '\n');
        return true;
    } catch (const FileError&) {
        return false;
    }
}

std::size_t adopt(const std::filesystem::path& legacyFolder, const std::filesystem::path& folder) {
    const std::vector<Entry> entries = list(legacyFolder);
    if (entries.empty() || createPrivateDirectories(folder))
        return 0;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return 0;
    // The order goes along when the new folder has none yet, so the names keep their places.
    const std::filesystem::path legacyOrder = legacyFolder / std::string(orderFileName);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(legacyOrder, error)))
        (void)renameWithoutReplacing(legacyOrder, folder / std::string(orderFileName));
    std::size_t moved = 0;
    for (const Entry& entry : entries) {
        for (int sequence = entry.sequence; sequence < 100000; ++sequence) {
            std::string name = std::string(ExchangeFiles::backupPrefix) + entry.day;
            if (sequence > 1)
                name += "-" + std::to_string(sequence);
            name += std::string(ExchangeFiles::backupExtension);
            if (renameWithoutReplacing(entry.path, folder / name)) {
                ++moved;
                break;
            }
            std::error_code gone;
            if (!std::filesystem::exists(std::filesystem::symlink_status(entry.path, gone)))
                break; // another process moved it first
            if (errno != EEXIST)
                break;
        }
    }
    syncDirectory(folder);
    syncDirectory(legacyFolder);
    return moved;
}

StorePlace placeStore(ModelContainer& container, const std::filesystem::path& storeFile,
                      const std::filesystem::path& root, const std::filesystem::path& mainStore) {
    StorePlace place;
    try {
        place.identity = container.storeIdentity();
        place.folder = storeFolder(root, place.identity);
        if (place.folder.empty())
            return {};
        if (const auto other = otherRecordedStore(place.folder, storeFile);
            other && StoreDatabase::identityOf(*other) == place.identity) {
            place.identity = container.renewStoreIdentity();
            place.folder = storeFolder(root, place.identity);
            if (place.folder.empty() || otherRecordedStore(place.folder, storeFile))
                return {}; // read-only copy: its backups would mix with the original's
        }
        (void)recordStore(place.folder, storeFile);
        std::error_code error;
        place.mainStore = std::filesystem::equivalent(storeFile, mainStore, error) && !error;
        if (place.mainStore)
            place.adopted = adopt(root, place.folder);
    } catch (const std::exception&) {
        return {};
    }
    return place;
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
    const std::map<std::string, std::uint64_t> order = readOrder(folder);
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        auto entry = parseName(name);
        if (!entry)
            continue;
        // A link, a folder, another user's file or one that is not a backup under our name is
        // not ours to count or remove. Never follows a link and never waits on a FIFO.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                          hasBackupHeader(fd);
        ::close(fd);
        if (!ours)
            continue;
        entry->path = path;
        if (const auto found = order.find(name); found != order.end())
            entry->written = found->second;
        entry->modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(), newer);
    return entries;
}

std::size_t rotate(const std::filesystem::path& folder, std::size_t keep, const std::filesystem::path& justWritten) {
    const std::vector<Entry> entries = list(folder);
    std::size_t removed = 0;
    std::size_t kept = 0;
    for (const Entry& entry : entries) {
        if (kept < keep || (!justWritten.empty() && entry.path == justWritten)) {
            ++kept;
            continue;
        }
        std::error_code error;
        if (std::filesystem::remove(entry.path, error))
            ++removed;
    }
    return removed;
}

namespace {

// Writes the document `document` makes as a new backup in `folder` (see write()).
std::filesystem::path writeDocument(const std::filesystem::path& folder, const FilePieces& document,
                                    Date now) {
    // A link to elsewhere is refused, and said to be one: backups go into a folder of their own.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    if (std::filesystem::is_symlink(status))
        throw FileError(folder / fileName(now), std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (const std::error_code failed = createPrivateDirectories(folder))
        throw FileError(folder / fileName(now), failed);
    // createPrivateDirectories leaves an existing folder as it is.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        throw FileError(folder / fileName(now), std::make_error_code(std::errc::not_a_directory));

    // The day's first free name: a backup never replaces another, not even one another process
    // writes at the same moment (then the next name is taken).
    std::filesystem::path target;
    for (int sequence = 1;; ++sequence) {
        if (sequence >= 100000)
            throw FileError(folder / fileName(now), std::make_error_code(std::errc::file_exists));
        target = folder / fileName(now, sequence);
        std::error_code existsError;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, existsError)))
            continue;
        if (writeNewFileAtomicallyFrom(target, document))
            break;
    }
    recordWritten(folder, target.filename().string());
    (void)rotate(folder, keptCount, target);
    return target;
}

} // namespace

std::filesystem::path write(const std::filesystem::path& folder, const ExchangeSnapshot& snapshot, Date now) {
    // Written as it is made: a million records' text never sits in memory whole.
    return writeDocument(
        folder,
        [&](const std::function<void(std::string_view)>& append) { Backup::encodeTo(snapshot, now, append); },
        now);
}

std::filesystem::path write(const std::filesystem::path& folder, const StoreBackup& backup, Date now) {
    return writeDocument(
        folder,
        [&](const std::function<void(std::string_view)>& append) { Backup::encodeTo(backup, now, append); },
        now);
}

namespace {

// The year the user sees the date in (the local calendar's). A date just past a bound of the
// backup's years (which are UTC years) can be inside them locally: then the UTC year is the one
// that does not fit, and the one named. None for what is no time at all, or too far to name.
std::optional<int> yearOf(Date date) {
    if (!std::isfinite(date.seconds) || std::fabs(date.seconds) > 1e15)
        return std::nullopt;
    // The calendar gives 1970 for a date it cannot place: no such date is outside the years.
    const int local = calendarDay(date).year;
    if (local < 0 || local > 9999)
        return local;
    // The proleptic Gregorian year of the UTC day (days counted from 1970-01-01).
    auto days = static_cast<std::int64_t>(std::floor(date.seconds / 86400));
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    return static_cast<int>(yearOfEra + era * 400 + (monthFromMarch >= 10 ? 1 : 0));
}

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A note as the alert quotes it: the first words of a long one.
std::string shortened(std::string_view note) {
    constexpr std::size_t shown = 60;
    std::size_t end = 0;
    std::size_t count = 0;
    while (end < note.size() && count < shown) {
        ++end;
        while (end < note.size() && (static_cast<unsigned char>(note[end]) & 0xC0) == 0x80)
            ++end;
        ++count;
    }
    std::string text(note.substr(0, end));
    if (end < note.size())
        text += "…";
    return text;
}

} // namespace

namespace {

// An expense as the search for a blocker reads it.
struct BlockerFields {
    double amount;
    std::int64_t cents;
    Date date;
    std::optional<Date> createdAt;
    std::string_view note;
};

// The blocker among `categories` and the expenses forEachExpense(visit) gives (visit returns
// false once it has found what it looks for); `expenseCount` of them.
template <class ForEachExpense>
std::optional<DataBlocker> findBlocker(const std::vector<BackupFile::CategoryDTO>& categories,
                                       std::size_t expenseCount, BackupError::Kind failure,
                                       ForEachExpense&& forEachExpense) {
    DataBlocker blocker;
    bool found = false;
    switch (failure) {
    case BackupError::Kind::invalidDate:
        for (const auto& category : categories) {
            if (category.createdAt && !InternetDate::isWritable(*category.createdAt)) {
                blocker.kind = DataBlocker::Kind::categoryCreated;
                blocker.year = yearOf(*category.createdAt);
                blocker.note = category.name;
                return blocker;
            }
        }
        forEachExpense([&](const BlockerFields& expense) {
            const bool dated = !InternetDate::isWritable(expense.date);
            if (!dated && (!expense.createdAt || InternetDate::isWritable(*expense.createdAt)))
                return true;
            blocker.kind = dated ? DataBlocker::Kind::expenseDate : DataBlocker::Kind::expenseCreated;
            blocker.year = yearOf(dated ? expense.date : *expense.createdAt);
            blocker.cents = expense.cents;
            blocker.note = expense.note;
            found = true;
            return false;
        });
        // None found: the time the backup is made, a clock, not the data.
        return found ? std::optional<DataBlocker>(blocker) : std::nullopt;
    case BackupError::Kind::invalidAmount:
        forEachExpense([&](const BlockerFields& expense) {
            if (std::isfinite(expense.amount))
                return true;
            blocker.kind = DataBlocker::Kind::expenseAmount;
            blocker.cents = expense.cents;
            blocker.note = expense.note;
            found = true;
            return false;
        });
        return found ? std::optional<DataBlocker>(blocker) : std::nullopt;
    case BackupError::Kind::tooLarge: {
        // About what each record takes in the file besides its note.
        constexpr std::size_t perExpense = 160;
        constexpr std::size_t perCategory = 240;
        std::size_t noteBytes = 0;
        forEachExpense([&](const BlockerFields& expense) {
            noteBytes += expense.note.size();
            blocker.longestNote = std::max(blocker.longestNote, characters(expense.note));
            return true;
        });
        const std::size_t rest = expenseCount * perExpense + categories.size() * perCategory;
        blocker.kind = DataBlocker::Kind::tooLarge;
        blocker.mostlyNotes = noteBytes > rest;
        return blocker;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<DataBlocker> findDataBlocker(const ExchangeSnapshot& snapshot, BackupError::Kind failure) {
    return findBlocker(snapshot.categories, snapshot.expenses.size(), failure, [&](const auto& visit) {
        for (const auto& expense : snapshot.expenses) {
            if (!visit(BlockerFields{expense.amount, expense.cents, expense.date, expense.createdAt,
                                     expense.note}))
                return;
        }
    });
}

std::optional<DataBlocker> findDataBlocker(const StoreBackup& backup, BackupError::Kind failure) {
    std::size_t count = 0;
    const auto forEachExpense = [&](const auto& visit) {
        count = 0;
        backup.forEachExpense([&](const StoreBackup::Row& row) {
            const StoredExpense& e = row.stored;
            ++count;
            // The cents a record of the row reads (Expense::cents).
            const std::int64_t cents = e.amountCents ? *e.amountCents : centsFromAmount(e.amount).value_or(0);
            return visit(BlockerFields{e.amount, cents, Date(e.date), Date(e.createdAt), e.note});
        });
    };
    if (failure != BackupError::Kind::tooLarge)
        return findBlocker(backup.values().categories, 0, failure, forEachExpense);
    // The size needs the count first: one walk for it, the second weighs the notes.
    forEachExpense([](const BlockerFields&) { return true; });
    const std::size_t expenses = count;
    return findBlocker(backup.values().categories, expenses, failure, forEachExpense);
}

const char* DataBlocker::kindName() const {
    switch (kind) {
    case Kind::expenseDate:
        return "expenseDate";
    case Kind::expenseCreated:
        return "expenseCreated";
    case Kind::expenseAmount:
        return "expenseAmount";
    case Kind::categoryCreated:
        return "categoryCreated";
    case Kind::tooLarge:
        break;
    }
    return "tooLarge";
}

std::string DataBlocker::description() const {
    std::string text = L10n::t("Automatic backups cannot be made for this store.");
    const auto add = [&text](const std::string& sentence) { text += ' ' + sentence; };
    const auto which = [&] {
        if (note.empty())
            add(L10n::format("The expense: %@.", Money::display(cents)));
        else
            add(L10n::format("The expense: %@.", Money::display(cents) + ", “" + shortened(note) + "”"));
    };
    switch (kind) {
    case Kind::expenseDate:
        add(year ? L10n::format("It holds an expense dated in the year %lld, and a backup file holds only "
                                "the years 0000 to 9999.",
                                *year)
                 : L10n::t("It holds an expense whose date is not a valid time."));
        which();
        add(L10n::t("Change that expense's date or delete it, and automatic backups start again."));
        break;
    case Kind::expenseCreated:
        add(year ? L10n::format("It holds an expense created in the year %lld, and a backup file holds only "
                                "the years 0000 to 9999.",
                                *year)
                 : L10n::t("It holds an expense whose creation time is not a valid time."));
        which();
        add(L10n::t("Delete that expense and add it again, and automatic backups start again."));
        break;
    case Kind::expenseAmount:
        add(L10n::t("It holds an expense whose amount is not a number."));
        which();
        add(L10n::t("Change that expense's amount or delete it, and automatic backups start again."));
        break;
    case Kind::categoryCreated:
        add(L10n::format("It holds the category “%@”, created at a time a backup file cannot hold.", note));
        add(L10n::t("Delete that category and create it again, and automatic backups start again."));
        break;
    case Kind::tooLarge:
        add(L10n::format("Its data is more than one backup file can hold (%lld MB).",
                         static_cast<std::int64_t>(Backup::maxFileSize / (1024 * 1024))));
        if (mostlyNotes)
            add(L10n::format("Most of it is in notes (the longest: %lld characters).",
                             static_cast<std::int64_t>(longestNote)));
        add(L10n::t("Shorten long notes or delete expenses you no longer need, and automatic backups start "
                    "again."));
        break;
    }
    return text;
}

} // namespace purslet::AutomaticBackups
