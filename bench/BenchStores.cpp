/*
 * Generates expense stores and backup files for the benchmarks and keeps them for reuse. A seeded
 * generator feeds populate(), which fills a context with categories and then expenses;
 * makeStoreFile() saves that into a new store file. The cached functions look a file up by a name
 * built from its parameters and make it only when it is missing, and a backup is made from a
 * cached store. Files live in a directory chosen once per process. EnglishScope swaps the
 * process-wide settings for a while, since texts depend on them.
 */
#include "BenchStores.h"

#include "Exchange/Backup.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"
#include "Support/UserSettings.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace purslet::bench {
namespace {

// splitmix64: tiny, fast and the same on every standard library (std's distributions are not).
class Random {
  public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // The state moves by a fixed step and unsigned overflow wraps, so seed 0 works like any
        // other.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // unit() stays below 1, so p = 0 never holds and p = 1 always does; either way one draw is
    // used up.
    bool chance(double p) { return unit() < p; }

  private:
    // The whole state of the generator. Adding or removing a draw anywhere changes everything
    // generated after it.
    std::uint64_t m_state;
};

constexpr double kStart = 1577836800.0; // 2020-01-01 00:00 UTC
// The end is exclusive; the span is 1,827 days, with two leap years.
constexpr double kEnd = 1735689600.0;   // 2025-01-01 00:00 UTC
constexpr double kDay = 86400.0;

struct UserCategory {
    std::string_view name;
    std::string_view emoji;
};

constexpr std::array<UserCategory, 24> kUserCategories{{
    {"Coffee", "\u2615"},
    {"Кафе", "\U0001F370"},
    {"Books", "\U0001F4DA"},
    {"Подарки", "\U0001F381"},
    {"Games \U0001F3AE", "\U0001F3AE"},
    {"Kids", "\U0001F9F8"},
    {"Спорт", "\u26BD"},
    {"Travel \u2708\uFE0F", "\u2708\uFE0F"},
    {"Pets", "\U0001F436"},
    {"Красота", "\U0001F484"},
    {"Gym", "\U0001F3CB\uFE0F"},
    {"Utilities", "\U0001F4A1"},
    {"Такси", "\U0001F695"},
    {"Insurance", "\U0001F6E1\uFE0F"},
    {"Education", "\U0001F393"},
    {"Сад и огород", "\U0001F331"},
    {"Music", "\U0001F3B5"},
    {"Charity", "\U0001F49D"},
    {"Parking", "\U0001F17F\uFE0F"},
    {"Бензин", "\u26FD"},
    {"Clothes", "\U0001F455"},
    {"Ремонт", "\U0001F527"},
    {"Streaming", "\U0001F4FA"},
    {"Café ☕ & more", "\U0001F950"},
}};

// Half as many colours as user categories, so the colours go round twice per pass through the
// names.
constexpr std::array<std::string_view, 12> kColors{"#F97316", "#3B82F6", "#8B5CF6", "#EF4444",
                                                   "#EC4899", "#10B981", "#06B6D4", "#64748B",
                                                   "#EAB308", "#84CC16", "#14B8A6", "#A855F7"};

// Note words: each with its length in code points, so notes stay within 40 characters.
struct Word {
    std::string_view text;
    // Code points, not bytes: "café" counts 4 though it takes 5 bytes in UTF-8, so text.size()
    // cannot stand in for it.
    std::size_t length;
};

constexpr std::array<Word, 16> kLatinWords{{{"lunch", 5},
                                            {"groceries", 9},
                                            {"bus", 3},
                                            {"ticket", 6},
                                            {"with", 4},
                                            {"friends", 7},
                                            {"rent", 4},
                                            {"pharmacy", 8},
                                            {"cinema", 6},
                                            {"birthday", 8},
                                            {"gift", 4},
                                            {"for", 3},
                                            {"Anna", 4},
                                            {"weekly", 6},
                                            {"market", 6},
                                            {"café", 4}}};
constexpr std::array<Word, 14> kCyrillicWords{{{"обед", 4},
                                               {"продукты", 8},
                                               {"проезд", 6},
                                               {"аптека", 6},
                                               {"кино", 4},
                                               {"подарок", 7},
                                               {"для", 3},
                                               {"мамы", 4},
                                               {"рынок", 5},
                                               {"кофе", 4},
                                               {"с", 1},
                                               {"друзьями", 8},
                                               {"квартплата", 10},
                                               {"такси", 5}}};
// Joiners and variation selectors count too: the family is three people and two joiners, 5 code
// points in one visible character.
constexpr std::array<Word, 10> kEmoji{{{"\u2615", 1},
                                       {"\U0001F355", 1},
                                       {"\U0001F695", 1},
                                       {"\U0001F381", 1},
                                       {"\U0001F389", 1},
                                       {"\U0001F6D2", 1},
                                       {"\u2764\uFE0F", 2},
                                       {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 5},
                                       {"\U0001F1E9\U0001F1EA", 2},
                                       {"\U0001F44D\U0001F3FD", 2}}};

// Adds random words until the next one would pass a random limit. A third of the notes are empty;
// the others hold 1 to 40 code points.
std::string makeNote(Random& random) {
    if (random.chance(1.0 / 3.0))
        return {};
    const std::size_t limit = 1 + random.below(40);
    std::string note;
    std::size_t length = 0;
    const std::uint64_t script = random.below(10); // 0-4 Latin, 5-8 Cyrillic, 9 mixed
    while (true) {
        const Word* word = nullptr;
        // Only a mixed note draws here, afresh for each word; the other scripts keep to one word
        // list.
        const std::uint64_t pick = script == 9 ? random.below(3) : (script < 5 ? 0 : 1);
        if (pick == 0)
            word = &kLatinWords[random.below(kLatinWords.size())];
        else if (pick == 1)
            word = &kCyrillicWords[random.below(kCyrillicWords.size())];
        else
            word = &kEmoji[random.below(kEmoji.size())];
        // In any script about one word in twelve gives way to an emoji; the word drawn before it
        // is dropped.
        if (random.chance(0.08))
            word = &kEmoji[random.below(kEmoji.size())];
        const std::size_t extra = note.empty() ? 0 : 1;
        // The first word that does not fit ends the note, and no shorter one is tried: with limit
        // 12, "groceries" (9) followed by "lunch" would need 9 + 1 + 5 = 15, so the note stays
        // "groceries".
        if (length + extra + word->length > limit)
            break;
        if (extra)
            note += ' ';
        note += word->text;
        length += extra + word->length;
    }
    // The word cut is plain ASCII, so cutting by bytes cannot split a character; limit 3 gives
    // "gro".
    if (note.empty()) // the first word was longer than the limit: cut a Latin word to fit
        note =
            std::string(kLatinWords[1].text.substr(0, std::min<std::size_t>(limit, kLatinWords[1].length)));
    return note;
}

// Three price bands in whole cents: 60% from 0.50 to 19.99, 30% from 20.00 to 99.99 and 10% from
// 100.00 to 499.99.
std::int64_t makeCents(Random& random) {
    const double u = random.unit();
    if (u < 0.6)
        return 50 + static_cast<std::int64_t>(random.below(1950));
    if (u < 0.9)
        return 2000 + static_cast<std::int64_t>(random.below(8000));
    return 10000 + static_cast<std::int64_t>(random.below(40000));
}

} // namespace

void populate(ModelContext& context, std::size_t expenseCount, std::size_t categoryCount,
              std::uint64_t seed) {
    Random random(seed);
    const ModelContext::Batch batch(context); // every insert reaches the lists in one pass
    std::vector<CategoryRef> categories;
    // With no category at all, size() - 1 in the expense loop below would wrap around.
    categoryCount = std::max<std::size_t>(categoryCount, 1);
    for (std::size_t i = 0; i < categoryCount; ++i) {
        // One minute apart, starting a day before the first possible expense, so creation times
        // rise in the same order as the sort positions.
        const Date createdAt(kStart - kDay + static_cast<double>(i) * 60.0);
        CategoryRef category;
        // Templates come first and pass their name a second time as the last argument; user
        // categories pass nullopt there.
        if (i < SeedData::templates.size()) {
            const auto& t = SeedData::templates[i];
            category =
                std::make_shared<Category>(std::string(t.name), std::string(t.emoji), std::string(t.colorHex),
                                           static_cast<std::int64_t>(i), createdAt, std::string(t.name));
        } else {
            const std::size_t u = i - SeedData::templates.size();
            const auto& c = kUserCategories[u % kUserCategories.size()];
            std::string name(c.name);
            // A number keeps names distinct once the list is used up: u = 24 gives 24 / 24 + 1 =
            // 2, so "Coffee 2".
            if (u >= kUserCategories.size()) {
                name += ' ';
                name += std::to_string(u / kUserCategories.size() + 1);
            }
            category = std::make_shared<Category>(std::move(name), std::string(c.emoji),
                                                  std::string(kColors[u % kColors.size()]),
                                                  static_cast<std::int64_t>(i), createdAt, std::nullopt);
        }
        context.insert(category);
        // Kept in insertion order, because the expenses below pick their category by index.
        categories.push_back(std::move(category));
    }

    const double span = kEnd - kStart;
    // The span is cut into expenseCount equal slots and each expense is entered at a random point
    // of its own, so entry times rise with i. With 1,000 expenses a slot is about 1.8 days.
    for (std::size_t i = 0; i < expenseCount; ++i) {
        // Entered at about the time it happened; some are booked on an earlier day.
        const double enteredAt =
            kStart + span * (static_cast<double>(i) + random.unit()) / static_cast<double>(expenseCount);
        double date = enteredAt;
        // Moves the date back by up to 60 days but not before the start of the span. The creation
        // time still follows enteredAt, so date and entry order differ for these.
        if (random.chance(0.08))
            date = std::max(kStart, enteredAt - random.unit() * 60.0 * kDay);
        // Most categories get few expenses, a couple get most (food, transport).
        CategoryRef category;
        if (!random.chance(0.04)) {
            // Squaring pushes the index towards 0: of 8 categories the first is chosen when skew
            // is below 0.354, about 35% of the time, and the last only from 0.935 up, about 6%.
            const double skew = random.unit();
            const auto index = static_cast<std::size_t>(skew * skew * static_cast<double>(categories.size()));
            // The min keeps the index valid even if rounding reached size().
            category = categories[std::min(index, categories.size() - 1)];
        }
        // Drawn as whole cents and divided afterwards, so each amount is the double nearest to a
        // two-decimal price.
        const std::int64_t cents = makeCents(random);
        auto expense = makeExpense(static_cast<double>(cents) / 100.0, Date(date), makeNote(random),
                                   std::move(category), Date(enteredAt + random.unit() * 5.0));
        context.insert(expense);
        if (random.chance(0.005))
            expense->setAmountCents(std::nullopt);
    }
}

void makeStoreFile(const std::filesystem::path& path, std::size_t expenseCount, std::size_t categoryCount,
                   std::uint64_t seed) {
    // The side files go too: SQLite could otherwise apply a leftover journal or WAL to the new
    // database. Removing a file that does not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::path side = path;
        side += suffix;
        std::filesystem::remove(side);
    }
    auto container = ModelContainer::open(path);
    populate(container->mainContext(), expenseCount, categoryCount, seed);
    // populate() leaves saving to its caller. The container is destroyed on return, before
    // cached() renames the main file alone.
    container->mainContext().save();
}

namespace {

// Ties the directory to an object's lifetime; the process id in the name keeps benchmark processes
// running side by side apart.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory()
        : path(std::filesystem::temp_directory_path() / ("purslet-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        // Takes the error instead of an exception, which must not leave a destructor; a failed
        // removal leaves files behind.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::filesystem::path& scratchDirectory() {
    // Made on the first call and removed when statics are destroyed, so only on a normal exit.
    static ScratchDirectory directory;
    return directory.path;
}

const std::filesystem::path& cacheDirectory() {
    // Chosen on the first call; changing the variable later has no effect in this process.
    static const std::filesystem::path directory = [] {
        const char* chosen = std::getenv("PURSLET_BENCH_CACHE");
        // An empty variable counts as unset. The files then go with the scratch directory and
        // serve this process only.
        if (!chosen || !*chosen)
            return scratchDirectory();
        std::filesystem::path path(chosen);
        std::filesystem::create_directories(path);
        return path;
    }();
    return directory;
}

namespace {

// Makes `path` with `make(temporary)` unless it exists; the rename keeps a half-written file
// from ever being taken for a finished one.
const std::filesystem::path& cached(std::map<std::string, std::filesystem::path>& files,
                                    const std::string& name,
                                    const std::function<void(const std::filesystem::path&)>& make) {
    auto found = files.find(name);
    if (found != files.end())
        return found->second;
    const auto path = cacheDirectory() / name;
    // A file left by an earlier process is taken as it is. The name carries only the parameters,
    // so after a change to the generator a kept directory has to be emptied.
    if (!std::filesystem::exists(path)) {
        auto temporary = path;
        // The process id gives each process sharing the directory its own partial file, and the
        // same directory keeps the rename within one filesystem.
        temporary += ".part-" + std::to_string(::getpid());
        make(temporary);
        std::filesystem::rename(temporary, path);
    }
    // Map nodes do not move, so the returned reference stays valid as more files are added, also
    // when make() itself adds one.
    return files.emplace(name, path).first->second;
}

// One map for stores and backups; the prefix of the name keeps them apart.
std::map<std::string, std::filesystem::path>& cachedFiles() {
    static std::map<std::string, std::filesystem::path> files;
    return files;
}

} // namespace

const std::filesystem::path& cachedStoreFile(std::size_t expenseCount, std::size_t categoryCount,
                                             std::uint64_t seed) {
    // Every parameter that shapes the content belongs in the name, or two different stores would
    // share a file: the defaults with 1,000 expenses give store-1000-8-1.sqlite.
    const std::string name = "store-" + std::to_string(expenseCount) + "-" + std::to_string(categoryCount) +
                             "-" + std::to_string(seed) + ".sqlite";
    return cached(cachedFiles(), name, [&](const std::filesystem::path& temporary) {
        makeStoreFile(temporary, expenseCount, categoryCount, seed);
    });
}

const std::filesystem::path& cachedBackupFile(std::size_t expenseCount, std::uint64_t seed) {
    const std::string name = "backup-" + std::to_string(expenseCount) + "-" + std::to_string(seed) + ".json";
    return cached(cachedFiles(), name, [&](const std::filesystem::path& temporary) {
        // Goes through cached() again and may first generate the store. The 8 categories are
        // fixed, so the backup's name leaves them out.
        const auto& store = cachedStoreFile(expenseCount, 8, seed);
        UserSettings settings;
        settings.setString("appLanguage", "en");
        // Callers may have settings of their own installed, so these are remembered and put back
        // rather than cleared.
        UserSettings* previous = &UserSettings::standard();
        UserSettings::setStandard(&settings);
        std::filesystem::path made;
        {
            // The block closes the store while the English settings are still in place.
            auto container = ModelContainer::open(store);
            made =
                Backup::makeFile(container->mainContext().categories(), container->mainContext().expenses());
        }
        // Has to happen before the local settings object goes out of scope, as the standard
        // pointer would otherwise outlive it.
        UserSettings::setStandard(previous);
        std::filesystem::rename(made, temporary);
    });
}

} // namespace purslet::bench

namespace purslet::bench {

// The scope owns the settings and lends out a raw pointer, so it has to outlive all use of them.
EnglishScope::EnglishScope() : m_settings(std::make_unique<UserSettings>()) {
    m_settings->setString("appLanguage", "en");
    UserSettings::setStandard(m_settings.get());
}

EnglishScope::~EnglishScope() {
    // Clears the pointer rather than restoring an earlier one, so scopes must not be nested.
    // m_settings is freed only after this body has run.
    UserSettings::setStandard(nullptr);
}

} // namespace purslet::bench
