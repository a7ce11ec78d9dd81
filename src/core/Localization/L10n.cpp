/*
 * Looks up interface texts by key in the strings table of the language in force. Each lookup asks
 * for the current code, takes its table from a cache or loads it from the bundle directory, and
 * falls back to the key itself. The code comes from the stored setting or, failing that, from
 * matching the environment's locales against the shipped languages. Directory, tables and
 * preferred languages are filled on first use in one shared state, so changing the directory has
 * to drop the other two.
 */
#include "Localization/L10n.h"

#include "Localization/StringsTable.h"
#include "Support/UserSettings.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

namespace purslet::L10n {
namespace {

// Process-wide lookup state. Only the main thread looks texts up, so there is no lock.
struct State {
    std::optional<std::filesystem::path> bundleDirectory;
    std::map<std::string, StringsTable, std::less<>> cache;
    // Unset means not worked out yet; an empty list means no shipped language matched, and is not
    // computed again.
    std::optional<std::vector<std::string>> preferred;
    int loadCount = 0;
};

State& state() {
    static State s;
    return s;
}

// The installed layout keeps the resources in <prefix>/share/purslet beside <prefix>/bin; a
// build tree may keep them right next to the executable.
std::filesystem::path defaultBundleDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto exeDir = ec ? std::filesystem::path(".") : exe.parent_path();
    const auto beside = exeDir / "share" / "purslet";
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    // For /usr/bin/purslet, /usr/bin/share/purslet is tried first and /usr/share/purslet is the
    // result otherwise. This second path is returned without checking that it exists.
    return (exeDir.parent_path() / "share" / "purslet").lexically_normal();
}

StringsTable load(std::string_view code) {
    ++state().loadCount;
    // The code comes from a launch argument or the settings file; it names one directory
    // inside the bundle and must not lead out of it.
    if (code.find('/') != std::string_view::npos || code.find('\0') != std::string_view::npos)
        return {};
    const auto path = bundleDirectory() / (std::string(code) + ".lproj") / "Localizable.strings";
    std::string bytes;
    try {
        // Reading a directory or a failing disk throws from the stream buffer.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return {};
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return {};
    } catch (const std::exception&) {
        // A file that is missing or fails midway gives an empty table, never a partial one, so
        // lookups show the keys.
        return {};
    }
    return parseStringsTable(bytes);
}

const StringsTable& tableFor(std::string_view code) {
    auto& cache = state().cache;
    if (const auto it = cache.find(code); it != cache.end())
        return it->second;
    // Empty tables from failed loads are cached too, so a missing language is not retried on every
    // text. Map nodes do not move, so the returned reference survives later insertions and ends
    // only when the cache is cleared.
    return cache.emplace(std::string(code), load(code)).first->second;
}

// The language of a locale name such as "ru_RU.UTF-8" or "sr@latin"; empty for C and POSIX.
std::string_view languageOf(std::string_view locale) {
    // Cuts at the first of the three marks: "ru_RU.UTF-8" gives "ru" and "C.UTF-8" gives "C",
    // which counts as no language. A hyphen is not a mark, so "pt-BR" stays whole.
    const auto end = locale.find_first_of("_.@");
    const auto language = locale.substr(0, end);
    if (language == "C" || language == "POSIX")
        return {};
    return language;
}

std::vector<std::string> shippedLanguages() {
    std::vector<std::string> shipped;
    std::error_code ec;
    std::filesystem::directory_iterator it(bundleDirectory(), ec);
    if (ec)
        return shipped;
    constexpr std::string_view suffix = ".lproj";
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // The size test leaves out a directory named just ".lproj", which would give an empty
        // code.
        if (name.size() > suffix.size() && name.ends_with(suffix) && it->is_directory(typeError)) {
            shipped.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    return shipped;
}

std::vector<std::string> computePreferred() {
    const auto shipped = shippedLanguages();
    std::vector<std::string> result;
    const auto consider = [&](std::string_view locale) {
        const auto language = languageOf(locale);
        if (language.empty())
            return;
        if (std::find(shipped.begin(), shipped.end(), language) == shipped.end())
            return;
        if (std::find(result.begin(), result.end(), language) != result.end())
            return;
        result.emplace_back(language);
    };
    // Every variable adds to the list; an earlier one ranks higher but does not hide the later
    // ones. With en and ru shipped, LANGUAGE=de:ru and LANG=en_US.UTF-8 give ru, en.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view rest(value);
        while (true) {
            const auto colon = rest.find(':');
            consider(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    return result;
}

const std::vector<std::string>& preferred() {
    auto& s = state();
    if (!s.preferred)
        s.preferred = computePreferred();
    return *s.preferred;
}

std::string replaceFirst(std::string text, std::string_view placeholder, std::string_view replacement) {
    if (const auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), replacement);
    }
    return text;
}

} // namespace

std::string effectiveCode() {
    auto stored = UserSettings::standard().string("appLanguage");
    // The stored code is not checked against the shipped languages; an unknown one leads to an
    // empty table and so to the keys as texts.
    if (stored && !stored->empty() && *stored != "system")
        return std::move(*stored);
    const auto& languages = preferred();
    return languages.empty() ? std::string("en") : languages.front();
}

std::string t(std::string_view key) {
    const auto& table = tableFor(effectiveCode());
    if (const auto it = table.find(key); it != table.end())
        return it->second;
    // Both results are copies, so a text stays valid after the cache is cleared.
    return std::string(key);
}

std::string format(std::string_view key, std::int64_t n) {
    return replaceFirst(t(key), "%lld", std::to_string(n));
}

// The placeholder is replaced after translation, so a translation may put it anywhere. The
// inserted text is not searched again: a file name containing "%@" stays as it is.
std::string format(std::string_view key, std::string_view text) {
    return replaceFirst(t(key), "%@", text);
}

void setBundleDirectory(std::filesystem::path directory) {
    auto& s = state();
    s.bundleDirectory = std::move(directory);
    // Tables and shipped languages read from another directory no longer apply.
    s.cache.clear();
    s.preferred.reset();
}

// The reference points into the shared state, so its value changes with the next
// setBundleDirectory; copy the path to keep it.
const std::filesystem::path& bundleDirectory() {
    auto& s = state();
    if (!s.bundleDirectory)
        s.bundleDirectory = defaultBundleDirectory();
    return *s.bundleDirectory;
}

std::vector<std::string> preferredLocalizations() {
    return preferred();
}

// Leaves the bundle directory as set. The environment and the shipped languages are read again on
// the next use that needs them.
void resetForTesting() {
    auto& s = state();
    s.cache.clear();
    s.preferred.reset();
    s.loadCount = 0;
}

int tableLoadCountForTesting() {
    return state().loadCount;
}

} // namespace purslet::L10n
