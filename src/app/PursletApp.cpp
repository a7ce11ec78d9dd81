/*
 * Starts the application's long-lived state: it opens the store, creates the language store,
 * clears up after interrupted writes and finds the backups folder. The constructor drives the
 * order, since the folder and schedule key depend on which store really opened. A store that fails
 * to open does not stop the start: openStore keeps the error text and goes on with an empty one in
 * memory.
 */
#include "PursletApp.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/PendingWrites.h"
#include "Exchange/ExchangeFiles.h"
#include "Localization/L10n.h"
#include "Platform/AutomaticBackupService.h"
#include "Store/StoreError.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <algorithm>

namespace purslet {

bool PursletApp::inMemoryRequested(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "-ui-testing") != arguments.end();
}

std::unique_ptr<ModelContainer> PursletApp::openStore(bool inMemory, const std::filesystem::path& file,
                                                      std::optional<std::string>& storeError,
                                                      std::unique_ptr<ModelContainer> (*openInMemory)(),
                                                      std::optional<LoadWindow> window) {
    // Cleared first, so that a text left here afterwards means this attempt failed and the
    // fallback is in use.
    storeError.reset();
    try {
        return inMemory ? openInMemory() : ModelContainer::open(file, window);
    } catch (const AppError& error) {
        storeError = error.description();
    } catch (const std::exception& error) {
        storeError = std::string(error.what());
    }
    // Reached only after a failure. If memory was asked for in the first place, this is a second
    // try at the same call, and storeError is already set.
    try {
        return openInMemory();
    } catch (const AppError& error) {
        throw TemporaryStoreError(error.description());
    } catch (const std::exception& error) {
        throw TemporaryStoreError(error.what());
    }
}

LoadWindow PursletApp::firstWindow(const UserSettings& settings) {
    const std::optional<double> selected = settings.real("selectedMonth");
    constexpr std::int64_t analysisTab = 1;
    // An absent selectedTab compares unequal to analysisTab, so it counts as not opening on the
    // analysis.
    return ModelContainer::firstScreenWindow(selected ? Date(*selected) : Clock::now(),
                                             settings.integer("selectedTab") == analysisTab);
}

// m_storeError is declared before m_container and so is constructed before openStore writes to it;
// swapping the two members would break this.
PursletApp::PursletApp(const std::vector<std::string>& arguments, UserSettings& settings,
                       const std::filesystem::path& storeFile)
    : m_container(openStore(inMemoryRequested(arguments), storeFile, m_storeError,
                            &ModelContainer::openInMemory, firstWindow(settings))),
      m_language(std::make_unique<LanguageStore>(settings, arguments)) {
    if (!m_container->setAsideJournal().empty())
        m_storeNotice = L10n::format("A journal file found beside the database was not its own, so it was not "
                                     "applied. Your data opened as it was saved; the file was kept as %@.",
                                     m_container->setAsideJournal().string());
    // Exports, backups and settings writes killed mid-write leave side files in the temporary
    // directory and in the folders they write into.
    (void)ExchangeFiles::removeInterruptedWrites();
    // And in the folders chosen in save dialogs, from the notes those writes left.
    PendingWrites::setFolder(PendingWrites::defaultFolder());
    (void)PendingWrites::removeInterrupted(PendingWrites::folder());
    // The container is asked, not the arguments, because the fallback store is in memory too. For
    // both, the folder and key stay empty.
    if (!m_container->isInMemory()) {
        const AutomaticBackups::StorePlace place = AutomaticBackups::placeStore(
            *m_container, storeFile, AutomaticBackups::defaultFolder(), ModelContainer::defaultLocation());
        m_backupsFolder = place.folder;
        m_backupStoreKey = place.identity;
        // Only the main store with a folder of its own takes over the shared schedule, under its
        // identity.
        if (!place.folder.empty() && place.mainStore)
            AutomaticBackupService::adoptSharedSchedule(settings, place.identity);
    }
    (void)ExchangeFiles::removeInterruptedWrites(
        {AutomaticBackups::defaultFolder(), UserSettings::defaultLocation().parent_path()});
    // This folder is known only after placeStore, and it may differ from the default one swept
    // above.
    if (!m_backupsFolder.empty())
        (void)ExchangeFiles::removeInterruptedWrites({m_backupsFolder});
}

} // namespace purslet
