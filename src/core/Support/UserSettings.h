#pragma once

#include "Support/FileError.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace purslet {

// The app's per-user settings: typed entries (text, integer, double, boolean) kept in memory and
// in one JSON file (a root object), rewritten atomically on every change. A file that cannot be
// read or parsed, is not a regular file, is larger than maxFileSize, or whose root is not an
// object, reads as empty and is left alone until a setting
// is next written. Members of other JSON kinds (null, arrays, objects, integers beyond 64 bits)
// are skipped and dropped at the next write; the file's other members still count. Doubles are
// written in float form ("1.0") so they read back as doubles. Reading an entry as another type
// than it holds gives "no entry". Several processes may share the file: each write reads it again
// and puts this process's own entries over it, so entries only another process set are kept.
// Not thread-safe: used from the main thread.
class UserSettings {
  public:
    using Value = std::variant<std::string, std::int64_t, double, bool>;

    // Settings backed by `file` (loaded now). An empty path keeps them in memory only.
    explicit UserSettings(std::filesystem::path file = {});

    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> real(std::string_view key) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const;

    // Each setter updates memory first, then writes the file, and says whether the file now
    // holds the change: a failed write keeps the value in memory (the next successful write
    // persists it) and leaves its reason in lastWriteError(). JSON has no form for NaN and the
    // infinities: such a double lives in memory only and reads as absent after a reload.
    bool setString(std::string_view key, std::string value);
    bool setInteger(std::string_view key, std::int64_t value);
    bool setReal(std::string_view key, double value);
    bool setBoolean(std::string_view key, bool value);
    bool remove(std::string_view key);

    // Several entries set (a value) or removed (none) with one write of the file: each write
    // is synced, so a caller changing a handful of entries at once pays for one, not one each.
    // Says whether the file now holds all of them, as the single setters do.
    struct Change {
        std::string_view key;
        std::optional<Value> value;
    };
    bool apply(std::initializer_list<Change> changes);

    // Takes the value in memory now and leaves the file for later: the next write (any setter)
    // or flush() writes it. For an entry that changes with every step of a control (the shown
    // month), whose synced write would otherwise hold up the frame that shows the step.
    void setRealUnwritten(std::string_view key, double value);
    // The same for an integer entry (the shown tab).
    void setIntegerUnwritten(std::string_view key, std::int64_t value);
    // The same for a flag (the store changed since the last backup), first set by a change
    // whose own frame it would otherwise hold up.
    void setBooleanUnwritten(std::string_view key, bool value);
    // The same for a text entry (an import's remembered mappings, at the end of the import).
    void setStringUnwritten(std::string_view key, std::string value);
    // Whether some entry waits for its write.
    [[nodiscard]] bool hasUnwritten() const { return m_unwritten; }
    // Writes the entries that wait, if any; says whether the file now holds them.
    bool flush();

    // Why the last write of the file failed; none once a write succeeds again.
    [[nodiscard]] const std::optional<FileError>& lastWriteError() const { return m_lastWriteError; }

    // The largest settings file read; a bigger one reads as empty.
    static constexpr std::size_t maxFileSize = 1024 * 1024;

    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

    // $XDG_CONFIG_HOME/purslet/settings.json (default ~/.config/purslet/settings.json).
    [[nodiscard]] static std::filesystem::path defaultLocation();

    // The process-wide settings the app reads through (L10n, Haptics). Set once at start-up
    // (and by tests); before that an in-memory instance is used.
    [[nodiscard]] static UserSettings& standard();
    static void setStandard(UserSettings* settings);

    // Parses the file form; throws std::exception on anything malformed. Used by the loader and
    // the fuzz target.
    [[nodiscard]] static std::map<std::string, Value, std::less<>> parse(std::string_view bytes);

  private:
    bool set(std::string_view key, Value value);
    // Holds an entry in memory until the next write (see the set...Unwritten calls).
    void setUnwritten(std::string_view key, Value value);
    bool write();
    std::filesystem::path m_file;
    std::map<std::string, Value, std::less<>> m_values;
    // Every entry this process set (or removed: none), put over the file's at each write.
    std::map<std::string, std::optional<Value>, std::less<>> m_ours;
    std::optional<FileError> m_lastWriteError;
    bool m_unwritten = false;
};

} // namespace purslet
