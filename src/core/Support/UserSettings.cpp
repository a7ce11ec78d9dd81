#include "Support/UserSettings.h"

#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"
#include "Support/UserDirectories.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace purslet {
namespace {

using Json = nlohmann::json;
using ValueMap = std::map<std::string, UserSettings::Value, std::less<>>;

// Collects the scalar members of the root object straight from the parser's events, so no tree
// is built and arbitrarily deep nesting in a member costs nothing. Members of other kinds (null,
// arrays, objects, integers beyond 64 bits) are skipped; the rest of the file still counts.
class TopLevelCollector final : public nlohmann::json_sax<Json> {
  public:
    explicit TopLevelCollector(ValueMap& out) : m_out(out) {}

    bool null() override { return scalar(); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(std::int64_t{value}); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar();
        return scalar(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return scalar(double{value}); }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t&) override { return scalar(); }

    bool start_object(std::size_t) override {
        if (m_depth == 1)
            m_out.erase(m_key);
        ++m_depth;
        return true;
    }
    bool key(string_t& key) override {
        if (m_depth == 1)
            m_key = std::move(key);
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_depth == 0)
            throw std::runtime_error("settings: the root is not an object");
        if (m_depth == 1)
            m_out.erase(m_key);
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        throw std::runtime_error(error.what());
    }

  private:
    bool scalar() { return scalar(std::nullopt); }
    bool scalar(std::optional<UserSettings::Value> value) {
        if (m_depth == 0)
            throw std::runtime_error("settings: the root is not an object");
        if (m_depth == 1) {
            if (value)
                m_out.insert_or_assign(m_key, std::move(*value));
            else
                m_out.erase(m_key); // a later member of another kind replaces an earlier one
        }
        return true;
    }

    ValueMap& m_out;
    int m_depth = 0;
    std::string m_key;
};

std::string serialize(const ValueMap& values) {
    Json root = Json::object();
    for (const auto& [key, value] : values) {
        std::visit([&, &key = key](const auto& v) { root[key] = v; }, value);
    }
    // Invalid UTF-8 in a text cannot be written as JSON; it is replaced rather than failing.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

UserSettings*& standardPointer() {
    static UserSettings* pointer = nullptr;
    return pointer;
}

template <typename T> std::optional<T> read(const ValueMap& values, std::string_view key) {
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (const auto* value = std::get_if<T>(&it->second))
        return *value;
    return std::nullopt;
}

} // namespace

UserSettings::UserSettings(std::filesystem::path file) : m_file(std::move(file)) {
    if (m_file.empty())
        return;
    try {
        // A regular file only, opened without blocking and read up to the limit: a FIFO, a
        // device or a huge file in its place reads as empty rather than holding up start-up.
        m_values = parse(readWholeFile(m_file, maxFileSize, FileKinds::regularOnly));
    } catch (const std::exception&) {
        m_values.clear(); // unreadable: start empty and leave the file as it is until a write
    }
}

std::map<std::string, UserSettings::Value, std::less<>> UserSettings::parse(std::string_view bytes) {
    ValueMap values;
    TopLevelCollector collector(values);
    Json::sax_parse(bytes, &collector);
    return values;
}

std::optional<std::string> UserSettings::string(std::string_view key) const {
    return read<std::string>(m_values, key);
}
std::optional<std::int64_t> UserSettings::integer(std::string_view key) const {
    return read<std::int64_t>(m_values, key);
}
std::optional<double> UserSettings::real(std::string_view key) const {
    return read<double>(m_values, key);
}
std::optional<bool> UserSettings::boolean(std::string_view key) const {
    return read<bool>(m_values, key);
}
bool UserSettings::contains(std::string_view key) const {
    return m_values.find(key) != m_values.end();
}

bool UserSettings::set(std::string_view key, Value value) {
    m_values.insert_or_assign(std::string(key), value);
    m_ours.insert_or_assign(std::string(key), std::move(value));
    return write();
}

bool UserSettings::setString(std::string_view key, std::string value) {
    return set(key, Value(std::move(value)));
}

bool UserSettings::setInteger(std::string_view key, std::int64_t value) {
    return set(key, Value(value));
}

bool UserSettings::setReal(std::string_view key, double value) {
    return set(key, Value(value));
}

bool UserSettings::setBoolean(std::string_view key, bool value) {
    return set(key, Value(value));
}

void UserSettings::setRealUnwritten(std::string_view key, double value) {
    setUnwritten(key, Value(value));
}

void UserSettings::setIntegerUnwritten(std::string_view key, std::int64_t value) {
    setUnwritten(key, Value(value));
}

void UserSettings::setBooleanUnwritten(std::string_view key, bool value) {
    setUnwritten(key, Value(value));
}

void UserSettings::setStringUnwritten(std::string_view key, std::string value) {
    setUnwritten(key, Value(std::move(value)));
}

void UserSettings::setUnwritten(std::string_view key, Value value) {
    m_values.insert_or_assign(std::string(key), value);
    m_ours.insert_or_assign(std::string(key), std::move(value));
    m_unwritten = true;
}

bool UserSettings::flush() {
    return !m_unwritten || write();
}

bool UserSettings::remove(std::string_view key) {
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return true;
    m_values.erase(it);
    m_ours.insert_or_assign(std::string(key), std::nullopt);
    return write();
}

bool UserSettings::apply(std::initializer_list<Change> changes) {
    bool changed = false;
    for (const Change& change : changes) {
        if (change.value) {
            m_values.insert_or_assign(std::string(change.key), *change.value);
        } else {
            const auto it = m_values.find(change.key);
            if (it == m_values.end())
                continue;
            m_values.erase(it);
        }
        m_ours.insert_or_assign(std::string(change.key), change.value);
        changed = true;
    }
    return !changed || write();
}

namespace {

// An exclusive flock on a folder for as long as it lives; none where the file system has none
// (the write goes on unlocked, as it would without other windows).
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int m_fd;
};

} // namespace

bool UserSettings::write() {
    if (m_file.empty())
        return true;
    // A failed write keeps the values in memory; the next change tries again, and the caller
    // learns of the failure through the setter's result and lastWriteError().
    try {
        if (const std::error_code failed = createPrivateDirectories(m_file.parent_path()))
            throw FileError(m_file, failed);
        // Other windows (sessions on other stores) write the same file. Under a lock on its
        // folder the file is read again and this process's own entries put over it, so what
        // another window wrote in the meantime (its store's backup schedule, say) is kept. A file
        // that cannot be read is replaced by what this process holds, as it always was.
        const FolderLock lock(m_file.parent_path());
        ValueMap merged;
        try {
            merged = parse(readWholeFile(m_file, maxFileSize, FileKinds::regularOnly));
            for (const auto& [key, value] : m_ours) {
                if (value)
                    merged.insert_or_assign(key, *value);
                else
                    merged.erase(key);
            }
        } catch (const std::exception&) {
            merged = m_values;
        }
        writeFileAtomically(m_file, serialize(merged));
        m_values = std::move(merged);
        m_lastWriteError.reset();
        m_unwritten = false;
        return true;
    } catch (const FileError& failure) {
        m_lastWriteError = failure;
    } catch (const std::exception&) {
        m_lastWriteError = FileError(m_file, std::make_error_code(std::errc::io_error));
    }
    return false;
}

std::filesystem::path UserSettings::defaultLocation() {
    return xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / "purslet" / "settings.json";
}

UserSettings& UserSettings::standard() {
    if (auto* settings = standardPointer())
        return *settings;
    static UserSettings inMemory;
    return inMemory;
}

void UserSettings::setStandard(UserSettings* settings) {
    standardPointer() = settings;
}

} // namespace purslet
