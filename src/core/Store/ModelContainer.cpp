/*
 * Pairs a store's database with the context that works on it, for a file or for memory. Opening a
 * file builds both, loads the records through the context and only then finishes opening the
 * database. A new file can be made beforehand with the default categories in it. The remaining
 * methods choose the dates read first or forward to the database.
 */
#include "Store/ModelContainer.h"

#include "Store/SeedData.h"
#include "Store/StoreDatabase.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/MonthRange.h"
#include "Support/UserDirectories.h"

#include <limits>

namespace purslet {

ModelContainer::ModelContainer(std::unique_ptr<StoreDatabase> database)
    : m_database(std::move(database)), m_context(new ModelContext(*m_database)) {}

// Defined here because the header only forward-declares StoreDatabase. The context, declared last,
// is destroyed first, while the database it refers to still exists.
ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::open(const std::filesystem::path& file,
                                                     std::optional<LoadWindow> window) {
    std::unique_ptr<ModelContainer> container(new ModelContainer(StoreDatabase::openFile(file)));
    // Rows are read before the file is opened for writing: a file that fails here is untouched.
    container->m_context->load(window);
    container->m_database->finishOpening();
    return container;
}

void ModelContainer::createIfMissing(const std::filesystem::path& file) {
    // The rows seedIfNeeded would insert, with the ids and clock readings it would give them.
    std::vector<StoreDatabase::CategoryRow> defaults;
    for (const auto& entry : SeedData::templates) {
        // Ids start at 1 and sort positions at 0. The name doubles as localization key, so
        // migrateCategories skips these rows.
        const auto position = static_cast<std::int64_t>(defaults.size());
        defaults.push_back({position + 1, std::string(entry.name), std::string(entry.emoji),
                            std::string(entry.colorHex), position, Clock::now().seconds, std::string(entry.name)});
    }
    StoreDatabase::createIfMissing(file, defaults);
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory() {
    std::unique_ptr<ModelContainer> container(new ModelContainer(StoreDatabase::openInMemory()));
    container->m_database->finishOpening();
    return container;
}

LoadWindow ModelContainer::firstScreenWindow(Date shownMonth, bool analysisFirst) {
    const MonthRange shown = monthRange(shownMonth);
    // For June, nearFrom is 1 January; with analysisFirst, from equals it and no nearer stretch
    // remains. Without a computable earlier month, the range is open towards the past.
    const auto earliest = addingMonths(shown.start, -5);
    const Date nearFrom = earliest ? startOfMonth(*earliest) : Date(-std::numeric_limits<double>::infinity());
    return {analysisFirst ? nearFrom : shown.start, shown.end, nearFrom};
}

bool ModelContainer::isInMemory() const {
    return m_database->isInMemory();
}

const std::filesystem::path& ModelContainer::setAsideJournal() const {
    return m_database->setAsideJournal();
}

std::string ModelContainer::storeIdentity() {
    return m_database->identity();
}

std::string ModelContainer::renewStoreIdentity() {
    return m_database->renewIdentity();
}

std::filesystem::path ModelContainer::defaultLocation() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "purslet" / "purslet.sqlite";
}

void ModelContainer::refuseWritesForTesting(bool refuse) {
    m_database->refuseWrites(refuse);
}

} // namespace purslet
