#pragma once

#include "Localization/AppLanguage.h"
#include "Store/ModelContainer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace purslet {

class UserSettings;

// Thrown when not even the in-memory fallback store opens; the process must stop.
class TemporaryStoreError : public std::runtime_error {
  public:
    explicit TemporaryStoreError(const std::string& description)
        : std::runtime_error("Could not create a temporary store: " + description) {}
};

// The application: reads the launch arguments, opens the one store (falling back to an empty
// in-memory store and keeping the error text), and creates the one LanguageStore.
class PursletApp {
  public:
    // Opens on-disk at `storeFile`, or in memory when an argument is exactly "-ui-testing".
    PursletApp(const std::vector<std::string>& arguments, UserSettings& settings,
               const std::filesystem::path& storeFile);

    [[nodiscard]] ModelContainer& container() { return *m_container; }
    [[nodiscard]] const std::optional<std::string>& storeError() const { return m_storeError; }
    // What the user is told about a store that opened (a foreign journal found beside it and set
    // aside); none when there is nothing to tell.
    [[nodiscard]] const std::optional<std::string>& storeNotice() const { return m_storeNotice; }
    [[nodiscard]] LanguageStore& language() { return *m_language; }
    // The store's own automatic backups folder and the identity that keys its schedule; an
    // empty folder for a store kept in memory (no automatic backups).
    [[nodiscard]] const std::filesystem::path& backupsFolder() const { return m_backupsFolder; }
    [[nodiscard]] const std::string& backupStoreKey() const { return m_backupStoreKey; }

    [[nodiscard]] static bool inMemoryRequested(const std::vector<std::string>& arguments);
    // The dates the first screen shows: the month of the "selectedMonth" setting (else now), and
    // the five before it when the "selectedTab" setting opens on the analysis. The store reads
    // these before the first frame, then the five months before (if not read yet), then the rest.
    [[nodiscard]] static LoadWindow firstWindow(const UserSettings& settings);

    // Opens the store, or on failure records the error and opens the in-memory fallback.
    // Throws TemporaryStoreError when the fallback fails too. `openInMemory` is replaceable for tests.
    [[nodiscard]] static std::unique_ptr<ModelContainer>
    openStore(bool inMemory, const std::filesystem::path& file, std::optional<std::string>& storeError,
              std::unique_ptr<ModelContainer> (*openInMemory)() = &ModelContainer::openInMemory,
              std::optional<LoadWindow> window = std::nullopt);

  private:
    std::optional<std::string> m_storeError;
    std::optional<std::string> m_storeNotice;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<LanguageStore> m_language;
    std::filesystem::path m_backupsFolder;
    std::string m_backupStoreKey;
};

} // namespace purslet
