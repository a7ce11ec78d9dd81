#include "Support/UserSettings.h"

#include "Support/AtomicFile.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"
#include "Support/UserDirectories.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <system_error>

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

bool UserSettings::setString(std::string_view key, std::string value) {
    m_values.insert_or_assign(std::string(key), Value(std::move(value)));
    return write();
}

bool UserSettings::setInteger(std::string_view key, std::int64_t value) {
    m_values.insert_or_assign(std::string(key), Value(value));
    return write();
}

bool UserSettings::setReal(std::string_view key, double value) {
    m_values.insert_or_assign(std::string(key), Value(value));
    return write();
}

bool UserSettings::setBoolean(std::string_view key, bool value) {
    m_values.insert_or_assign(std::string(key), Value(value));
    return write();
}

bool UserSettings::remove(std::string_view key) {
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return true;
    m_values.erase(it);
    return write();
}

bool UserSettings::write() {
    if (m_file.empty())
        return true;
    // A failed write keeps the values in memory; the next change tries again, and the caller
    // learns of the failure through the setter's result and lastWriteError().
    try {
        if (const std::error_code failed = createPrivateDirectories(m_file.parent_path()))
            throw FileError(m_file, failed);
        writeFileAtomically(m_file, serialize(m_values));
        m_lastWriteError.reset();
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
