#pragma once

#include "Exchange/Backup.h"
#include "Exchange/ExchangeSnapshot.h"
#include "Exchange/StoreBackup.h"
#include "Store/ModelContainer.h"
#include "Support/Date.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The automatic local backups: files in the backup format, one a day at most, kept in a private
// folder of the user's data directory, the newest few kept. Plain file work on values, so it
// runs on a worker thread; the schedule (when one is due) is decided by the caller.
namespace purslet::AutomaticBackups {

// How many automatic backups are kept; older ones are removed after each new one.
inline constexpr std::size_t keptCount = 10;

// $XDG_DATA_HOME/purslet/backups (default ~/.local/share/purslet/backups).
[[nodiscard]] std::filesystem::path defaultFolder();

// Each store's backups go into a folder of its own inside defaultFolder(), named by the identity
// written into the store: root/<identity>. Empty when `identity` is not 32 lowercase hex digits
// (a damaged or hostile value never names a path).
[[nodiscard]] std::filesystem::path storeFolder(const std::filesystem::path& root, std::string_view identity);

// The name of the file in a store's backups folder that names the store file it belongs to.
inline constexpr std::string_view storeRecordFileName = "purslet-store-path.txt";

// The store file recorded for `folder`, when that is another existing file than `store` (not a
// name of the same file): `store` may then be a copy of it. Never throws.
[[nodiscard]] std::optional<std::filesystem::path> otherRecordedStore(const std::filesystem::path& folder,
                                                                      const std::filesystem::path& store);

// Records `store` (made absolute) as the store of `folder`, creating the folder (0700). False
// when it could not be written. Never throws.
bool recordStore(const std::filesystem::path& folder, const std::filesystem::path& store);

// Moves our backup files (and their order file) from `legacyFolder` into `folder` (created 0700),
// never replacing a file: a name taken in `folder` makes the file take the day's next free one.
// Files that are not ours stay where they are. Returns how many were moved; never throws.
std::size_t adopt(const std::filesystem::path& legacyFolder, const std::filesystem::path& folder);

struct StorePlace {
    std::filesystem::path folder; // the store's own backups folder; empty: none can be kept
    std::string identity;
    bool mainStore = false;  // the store at the default location
    std::size_t adopted = 0; // backups moved in from the shared folder
};

// Finds the backups folder of the store opened at `storeFile` inside `root`: when that folder is
// recorded for another existing file holding the same identity (this file is a copy of it), the
// store is given a new identity first. Records the store as the folder's, and when `storeFile`
// is the main store (`mainStore`), moves in the backups left in `root` itself by versions that
// kept every store's backups there. Never throws.
[[nodiscard]] StorePlace placeStore(ModelContainer& container, const std::filesystem::path& storeFile,
                                    const std::filesystem::path& root, const std::filesystem::path& mainStore);

// "purslet-backup-YYYY-MM-DD.json" for the local day of `day`; a second file of the same day
// (a backup before a restore, say) is "purslet-backup-YYYY-MM-DD-2.json", and so on, so no
// backup ever replaces another.
[[nodiscard]] std::string fileName(Date day, int sequence = 1);

// Whether `name` is one of the names fileName gives. Only such files are ever removed.
[[nodiscard]] bool isBackupName(std::string_view name);

struct Entry {
    std::filesystem::path path;
    std::string day;  // "YYYY-MM-DD"
    int sequence = 1; // 1 for the day's first file
    // The order it was written in among the folder's backups (from 1), or 0 for a file written
    // before the folder kept that order (then its modification time orders it).
    std::uint64_t written = 0;
    double modified = 0; // seconds since 1970
};

// The name of the file in a backups folder that keeps the order the backups were written in.
inline constexpr std::string_view orderFileName = "purslet-backup-order.txt";

// The automatic backups in `folder`, newest written first: by the order they were written in,
// those written before that order was kept after them by modification time; never by the date in
// a name, which a clock that was once wrong put there. Only our files count: regular files of
// this user with our names whose content starts as a backup does. An unreadable or missing
// folder has none. Never throws.
[[nodiscard]] std::vector<Entry> list(const std::filesystem::path& folder);

// Writes a backup of the snapshot into `folder` (created 0700 when missing; files 0600,
// atomically, never replacing a file: another writer's file of the same name makes this one take
// the next name), named for the local day of `now`, records it as the newest written, then
// removes the oldest of our files beyond keptCount (never the one just written). Returns the new
// file. Throws FileError (the folder is a file or a symbolic link, cannot be created or written,
// the disk is full) or what the backup writer throws; nothing is removed then.
std::filesystem::path write(const std::filesystem::path& folder, const ExchangeSnapshot& snapshot, Date now);
// The same, the expenses read from the store file (throws StoreError too).
std::filesystem::path write(const std::filesystem::path& folder, const StoreBackup& backup, Date now);

// Removes our files beyond the newest `keep` (never any other file, never `justWritten`).
// Returns how many.
std::size_t rotate(const std::filesystem::path& folder, std::size_t keep = keptCount,
                   const std::filesystem::path& justWritten = {});

// What in a store's data keeps every backup of it from being written, whatever the disk: a
// record whose date or amount the backup format cannot hold, or more data than one backup file
// holds. Found on the worker from the snapshot that failed (plain values only); description()
// makes its text, on the interface thread.
struct DataBlocker {
    enum class Kind { expenseDate, expenseCreated, expenseAmount, categoryCreated, tooLarge };
    Kind kind = Kind::tooLarge;
    // The local year of the date that cannot be written; none when it is no time at all.
    std::optional<int> year;
    std::int64_t cents = 0; // the expense's amount
    std::string note;       // the expense's note; the category's name
    // tooLarge: the characters of the longest note, and whether notes are most of the data.
    std::size_t longestNote = 0;
    bool mostlyNotes = false;

    // "Automatic backups cannot be made for this store. It holds an expense dated in the year
    // 10000 …", naming the record and what the user can do so backups start again.
    [[nodiscard]] std::string description() const;
    // A stable name of the kind ("expenseDate"), kept in the settings to remember what the user
    // was told.
    [[nodiscard]] const char* kindName() const;
};

// The data in `snapshot` that made the backup writer fail with `failure`, when the failure is
// the data's own (the same data fails every time); none for anything else, such as a clock in a
// year no backup can name.
[[nodiscard]] std::optional<DataBlocker> findDataBlocker(const ExchangeSnapshot& snapshot,
                                                         BackupError::Kind failure);
// The same for a backup read from the store file (throws StoreError).
[[nodiscard]] std::optional<DataBlocker> findDataBlocker(const StoreBackup& backup,
                                                         BackupError::Kind failure);

} // namespace purslet::AutomaticBackups
