#pragma once

// Shared set-up of the data-exchange tests: the shipped string tables, a chosen interface
// language, and a private temporary directory that stands in for the system's.

#include "Localization/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace purslet::testing_support {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry of a directory, by name.
inline std::vector<std::string> directoryEntries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs one of the Python checkers beside these tests on a file: its exit status and output.
inline std::pair<int, std::string> runChecker(const char* script, const std::filesystem::path& file) {
    const std::string command = std::string("python3 '") + PURSLET_TEST_SOURCE_DIR + "/core/" + script +
                                "' '" + file.string() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "could not start python3"};
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// English interface, the shipped tables, TMPDIR pointing at a fresh directory.
class ExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_savedBundle = L10n::bundleDirectory();
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        L10n::resetForTesting();
        setLanguage("en");

        const char* tmp = std::getenv("TMPDIR");
        m_savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        std::string pattern = (std::filesystem::temp_directory_path() / "purslet-exchange-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_tmp = pattern;
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
    }

    void TearDown() override {
        if (m_savedTmp)
            ::setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(m_tmp, ec);
        UserSettings::setStandard(nullptr);
        L10n::setBundleDirectory(m_savedBundle);
        L10n::resetForTesting();
    }

    void setLanguage(const char* code) { m_settings.setString("appLanguage", code); }

    UserSettings m_settings;
    std::filesystem::path m_tmp;
    std::filesystem::path m_savedBundle;
    std::optional<std::string> m_savedTmp;
};

} // namespace purslet::testing_support
