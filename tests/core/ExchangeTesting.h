#pragma once

// Shared set-up of the data-exchange tests: the shipped string tables, a chosen interface
// language, and a private temporary directory that stands in for the system's.

#include "Support/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace purslet::testing_support {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry of a directory, by name.
inline std::vector<std::string> directoryEntries(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// English interface, the shipped tables, TMPDIR pointing at a fresh directory.
class ExchangeTest : public testing::Test {
protected:
    void SetUp() override
    {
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

    void TearDown() override
    {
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
