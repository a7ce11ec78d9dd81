#pragma once

#include "Store/ModelContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace purslet {

class StoreDatabase;

// Owns the SQLite database and the one main context. Opening runs the schema migrations and
// loads every record. A file that cannot be opened (not a database, truncated, from a newer
// version) is never modified: opening throws StoreError and leaves its bytes as they were.
class ModelContainer {
  public:
    // Opens (creating when missing, with its directory 0700 and the file 0600) a store on disk.
    // With a window, only the expenses dated in it are read now; the rest is loaded later (see
    // ModelContext, "Loading").
    [[nodiscard]] static std::unique_ptr<ModelContainer>
    open(const std::filesystem::path& file, std::optional<LoadWindow> window = std::nullopt);
    // What the first screens show for `shownMonth`: that month, read at open, and the five
    // before it (the analysis), read first after it, or at open too when the analysis is the
    // first screen.
    [[nodiscard]] static LoadWindow firstScreenWindow(Date shownMonth, bool analysisFirst = false);
    // Makes a new store at `file` when there is none yet (see open), holding the default
    // categories from its making, so a first launch has nothing to save before its first frame;
    // an existing file is left alone. Throws StoreError.
    static void createIfMissing(const std::filesystem::path& file);
    // A store that starts empty and is lost when the container goes away.
    [[nodiscard]] static std::unique_ptr<ModelContainer> openInMemory();
    // $XDG_DATA_HOME/purslet/purslet.sqlite (default ~/.local/share/purslet/purslet.sqlite).
    [[nodiscard]] static std::filesystem::path defaultLocation();

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    [[nodiscard]] ModelContext& mainContext() { return *m_context; }
    // True for a store that lives in memory only (nothing is kept after the process).
    [[nodiscard]] bool isInMemory() const;
    // Where a rollback journal that was not the store's own was moved when it was opened (the
    // user is told); empty when none was found.
    [[nodiscard]] const std::filesystem::path& setAsideJournal() const;

    // The identity written into the store (32 hex digits; empty in memory), and a new one for a
    // file that turned out to be a copy of another store's (see StoreDatabase::renewIdentity).
    [[nodiscard]] std::string storeIdentity();
    std::string renewStoreIdentity();

    // Tests: make every later save fail inside SQLite (an authorizer that denies writes).
    void refuseWritesForTesting(bool refuse);

  private:
    explicit ModelContainer(std::unique_ptr<StoreDatabase> database);
    std::unique_ptr<StoreDatabase> m_database;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace purslet
