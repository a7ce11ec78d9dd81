/*
 * Drives the expense store through its public interface: records are inserted, edited and removed
 * in a ModelContext, then saved or rolled back, and the live lists are compared with what is
 * expected. File-backed cases put the container in an inner scope, so it is closed before the file
 * is inspected or opened again. Tables of cases hold edit sequences, unusable files and error
 * codes, and one test body runs each table. Raw SQLite connections plant rows and schemas the
 * context is not asked to write, or read the file from outside. The other tests cover batches,
 * identities, observer notifications and failed saves, where the pending changes must survive for
 * a later attempt.
 */
#include "ListCopy.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreDatabase.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace purslet;
namespace fs = std::filesystem;

namespace {

// A directory for one case, deleted with its contents when the object goes. Declare it before the
// container that uses it: locals are destroyed in reverse order, so the store is closed before its
// files are removed.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable
        // string; the pointer it returns is that same buffer, which the path then copies.
        std::string pattern = (fs::temp_directory_path() / "purslet-store-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// Reads the whole file as raw bytes, embedded NULs included. A file that cannot be opened gives an
// empty string rather than an error.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the bytes can be read back as soon as this returns.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes the bare names of the direct entries, without descending into subdirectories. The set
// makes comparisons independent of the order in which the file system returns them.
std::set<std::string> listing(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Name and sort order vary; emoji, colour and creation date are fixed and there is no localization
// key. HasChanges relies on the fixed emoji when it checks what a roll back restores.
CategoryRef makeCategory(std::string name, std::int64_t sortOrder) {
    return std::make_shared<Category>(std::move(name), "🙂", "#112233", sortOrder, Date(1000),
                                      std::nullopt);
}

// The creation date is set one second after the expense date, so the two fields of a record differ
// and a mix-up between them can show.
ExpenseRef noted(std::string note, double date, CategoryRef category = nullptr, double amount = 1.0) {
    return purslet::makeExpense(amount, Date(date), std::move(note), std::move(category), Date(date + 1));
}

// "note[category]" for every expense in list order, then the categories with their counts.
std::string describe(const ModelContext& context) {
    std::string text;
    // Each expense ends with a space, so the bar follows directly; with no expenses and no
    // categories the text is just the bar.
    for (const auto& expense : context.expenses()) {
        text += std::string(expense->note()) + "[" +
                (expense->category() ? expense->category()->name() : "-") + "]";
        // A tilde marks a record without stored cents, so a sequence that fills them in, or a roll
        // back that clears them again, changes the text.
        if (!expense->amountCents())
            text += "~";
        text += " ";
    }
    text += "|";
    for (const auto& category : context.categories())
        text += " " + category->name() + ":" + std::to_string(category->expenseCount());
    return text;
}

// Records of a saved store held by name, so a case can act on them.
struct World {
    // The keys are the names the records started with and do not follow a rename: after
    // setName("house") the category is still found as c("home"). Looking up an unknown name throws
    // std::out_of_range.
    std::map<std::string, CategoryRef> categories;
    std::map<std::string, ExpenseRef> expenses;
    // Not owned. buildBase sets it, and the container behind it has to outlive the World's use.
    ModelContext* context;
    CategoryRef& c(const std::string& name) { return categories.at(name); }
    ExpenseRef& e(const std::string& name) { return expenses.at(name); }
};

// The saved store every sequence starts from:
//   categories home (sortOrder 0), food (sortOrder 1)
//   expenses a (day 3, food), b (day 2, home), c (day 1, food), d (day 2, none, legacy)
void buildBase(ModelContext& context, World& world) {
    world.context = &context;
    world.categories["food"] = makeCategory("food", 1);
    world.categories["home"] = makeCategory("home", 0);
    // The map runs alphabetically, so food is inserted before home. The lists still show home
    // first, because its sort order 0 comes before food's 1.
    for (auto& [name, category] : world.categories)
        context.insert(category);
    // Dates are whole days in seconds. The list runs from newest to oldest, and b and d share day
    // 2 so that every sequence also covers a tie, which the earlier insert wins.
    world.expenses["a"] = noted("a", 3 * 86400.0, world.c("food"));
    world.expenses["b"] = noted("b", 2 * 86400.0, world.c("home"));
    world.expenses["c"] = noted("c", 1 * 86400.0, world.c("food"));
    world.expenses["d"] = noted("d", 2 * 86400.0, nullptr, 19.99);
    // The order is spelled out because identities are given at insert and decide ties: b has to go
    // in before d to be listed before it.
    for (const char* name : {"a", "b", "c", "d"})
        context.insert(world.e(name));
    // Clearing the cents after the insert makes d look like a row stored before that column was
    // filled; its amount of 19.99 stays.
    world.e("d")->setAmountCents(std::nullopt);
    // This save is the point that a later roll back in the sequences returns to.
    context.save();
}

// One row of the sequence table: act changes the saved base, live is compared while the container
// is still open, and reopened after it was closed and the file opened again. The two differ when a
// change was never saved.
struct SequenceCase {
    const char* name;
    std::function<void(World&)> act;
    std::string live;     // the lists right after the sequence
    std::string reopened; // the lists of the store opened again
};

// Days 3, 2, 2 and 1 give the order a, b, d, c. Home counts b, food counts a and c, and d belongs
// to neither. It is defined before the table below because the table copies it during static
// initialisation, which runs in order of definition.
const std::string kBase = "a[food] b[home] d[-]~ c[food] | home:1 food:2";

const SequenceCase kSequences[] = {
    {"nothing", [](World&) {}, kBase, kBase},
    {"insert and save",
     [](World& w) {
         // n falls on the same day as b and d and was inserted last, so it is listed after both,
         // and home goes from 1 to 2.
         w.context->insert(noted("n", 2 * 86400.0, w.c("home")));
         w.context->save();
     },
     "a[food] b[home] d[-]~ n[home] c[food] | home:2 food:2",
     "a[food] b[home] d[-]~ n[home] c[food] | home:2 food:2"},
    {"insert unsaved is lost on reopen",
     [](World& w) { w.context->insert(noted("n", 5 * 86400.0, w.c("food"))); },
     "n[food] a[food] b[home] d[-]~ c[food] | home:1 food:3", kBase},
    {"insert and roll back",
     [](World& w) {
         // The save after the roll back has nothing to write. If the dropped insert were still
         // pending, it would reach the file and show up in the reopened lists.
         w.context->insert(noted("n", 5 * 86400.0, w.c("food")));
         w.context->rollback();
         w.context->save();
     },
     kBase, kBase},
    {"delete expense and save",
     [](World& w) {
         w.context->remove(w.e("a"));
         w.context->save();
     },
     "b[home] d[-]~ c[food] | home:1 food:1", "b[home] d[-]~ c[food] | home:1 food:1"},
    {"delete expense and roll back",
     [](World& w) {
         // b has a category and d has no cents, so the roll back must restore the link, the count
         // and the missing cents, not merely the presence of the two records.
         w.context->remove(w.e("b"));
         w.context->remove(w.e("d"));
         w.context->rollback();
         w.context->save();
     },
     kBase, kBase},
    {"delete category and save: its expenses stay, uncategorised",
     [](World& w) {
         // Removing a category clears it from its expenses, which keep their place in the list;
         // they are not deleted with it.
         w.context->remove(w.c("food"));
         w.context->save();
     },
     "a[-] b[home] d[-]~ c[-] | home:1", "a[-] b[home] d[-]~ c[-] | home:1"},
    {"delete category and roll back relinks its expenses",
     [](World& w) {
         w.context->remove(w.c("food"));
         w.context->rollback();
         w.context->save();
     },
     kBase, kBase},
    {"delete an expense, then its category, then roll back",
     [](World& w) {
         // When food goes, a is already out of the lists. The roll back must bring both back along
         // with the link between them, which shows as a[food] and food:2.
         w.context->remove(w.e("a"));
         w.context->remove(w.c("food"));
         w.context->rollback();
     },
     kBase, kBase},
    {"delete category with an unsaved expense in it",
     [](World& w) {
         // n is not in the file yet when its category is removed. Its link must be cleared as
         // well, or the save would write a row pointing to a category that no longer exists.
         w.context->insert(noted("n", 5 * 86400.0, w.c("food")));
         w.context->remove(w.c("food"));
         w.context->save();
     },
     "n[-] a[-] b[home] d[-]~ c[-] | home:1", "n[-] a[-] b[home] d[-]~ c[-] | home:1"},
    {"rename and save",
     [](World& w) {
         w.c("home")->setName("house");
         w.context->save();
     },
     "a[food] b[house] d[-]~ c[food] | house:1 food:2", "a[food] b[house] d[-]~ c[food] | house:1 food:2"},
    {"rename twice and roll back restores the saved name",
     [](World& w) {
         // Two changes to one field: the roll back must return to the saved "home", not to
         // "house", the value just before the last change.
         w.c("home")->setName("house");
         w.c("home")->setName("flat");
         w.context->rollback();
         w.context->save();
     },
     kBase, kBase},
    {"fill legacy cents and save",
     [](World& w) {
         // With cents stored, d loses its tilde in both lists; nothing else about it moves.
         w.e("d")->setAmountCents(1999);
         w.context->save();
     },
     "a[food] b[home] d[-] c[food] | home:1 food:2", "a[food] b[home] d[-] c[food] | home:1 food:2"},
    {"fill legacy cents and roll back",
     [](World& w) {
         w.e("d")->setAmountCents(1999);
         w.context->rollback();
     },
     kBase, kBase},
    {"new category with a new expense in it",
     [](World& w) {
         auto fun = makeCategory("fun", 1); // same sortOrder as food: after it, by insertion
         // The category goes in first. An expense whose category is not in the store loses it at
         // insert, as the case with "stray" shows. n is dated half a day in, older than c, so it
         // comes last.
         w.context->insert(fun);
         w.context->insert(noted("n", 0.5 * 86400.0, fun));
         w.context->save();
     },
     "a[food] b[home] d[-]~ c[food] n[fun] | home:1 food:2 fun:1",
     "a[food] b[home] d[-]~ c[food] n[fun] | home:1 food:2 fun:1"},
    {"expense of a category that is not in the store is inserted without one",
     [](World& w) {
         // The insert drops the unknown category instead of failing, and does not add it to the
         // store either: the category list stays as it was.
         w.context->insert(noted("n", 5 * 86400.0, makeCategory("stray", 9)));
         w.context->save();
     },
     "n[-] a[food] b[home] d[-]~ c[food] | home:1 food:2",
     "n[-] a[food] b[home] d[-]~ c[food] | home:1 food:2"},
    {"insert then delete before saving leaves nothing",
     [](World& w) {
         // The record never reaches the file, so the removal must cancel the pending insert rather
         // than leave a deletion behind.
         auto n = noted("n", 5 * 86400.0);
         w.context->insert(n);
         w.context->remove(n);
         w.context->save();
     },
     kBase, kBase},
    {"delete then insert the same record again before saving changes nothing",
     [](World& w) {
         // The removal and the insert of the same handle have to cancel out: c must come back with
         // its category, its place and its row in the file.
         w.context->remove(w.e("c"));
         w.context->insert(w.e("c"));
         w.context->save();
     },
     kBase, kBase},
    {"saved, more changes, roll back keeps the saved ones",
     [](World& w) {
         // Two stages: the first save moves the point a roll back returns to. n therefore stays,
         // while the removal of a, the rename to "meals" and the insert of m are undone.
         w.context->insert(noted("n", 5 * 86400.0));
         w.context->save();
         w.context->remove(w.e("a"));
         w.c("food")->setName("meals");
         w.context->insert(noted("m", 6 * 86400.0));
         w.context->rollback();
     },
     "n[-] a[food] b[home] d[-]~ c[food] | home:1 food:2",
     "n[-] a[food] b[home] d[-]~ c[food] | home:1 food:2"},
    {"delete every expense and every category, then add new ones (a restore)",
     [](World& w) {
         // Outside a batch a removal changes the live list at once, so the loop walks a copy and
         // not the list it is shrinking.
         const auto expenses = purslet::testing::copyOf(w.context->expenses());
         for (const auto& expense : expenses)
             w.context->remove(expense);
         const auto categories = w.context->categories();
         for (const auto& category : categories)
             w.context->remove(category);
         // A fresh record that happens to share the name of the removed category; x is linked to
         // this one, and the old rows must be gone from the file after the save.
         auto home = makeCategory("home", 0);
         w.context->insert(home);
         w.context->insert(noted("x", 86400.0, home));
         w.context->save();
     },
     "x[home] | home:1", "x[home] | home:1"},
    {"a restore that fails to save rolls back to the old store",
     [](World& w) {
         const ModelContext::Batch batch(*w.context); // the live lists stay as they are meanwhile
         for (const auto& expense : w.context->expenses())
             w.context->remove(expense);
         for (const auto& category : w.context->categories())
             w.context->remove(category);
         w.context->insert(noted("x", 86400.0));
         // The batch is still open when the roll back runs, so the end of the batch afterwards
         // must not add x again or take the old records out.
         w.context->rollback();
     },
     kBase, kBase},
    {"edit every field of an expense and save: it moves to its new date",
     [](World& w) {
         // Moving from day 3 to half a day puts the expense at the end of the list, and its change
         // of category moves one count: home goes from 1 to 2 and food from 2 to 1.
         const auto& a = w.e("a");
         a->setAmount(2.5);
         a->setDate(Date(0.5 * 86400.0));
         a->setNote("a2");
         a->setCategory(w.c("home"));
         w.context->save();
     },
     "b[home] d[-]~ c[food] a2[home] | home:2 food:1", "b[home] d[-]~ c[food] a2[home] | home:2 food:1"},
    {"edit every field twice and roll back: values and place come back",
     [](World& w) {
         // Round 0 sets 2.5, day 0.5, "a0" and home; round 1 sets 3.5, day 1.5, "a1" and no
         // category. The roll back must skip past the first round's values to the saved ones.
         for (int round = 0; round < 2; ++round) {
             const auto& a = w.e("a");
             a->setAmount(2.5 + round);
             a->setDate(Date((0.5 + round) * 86400.0));
             a->setNote("a" + std::to_string(round));
             a->setCategory(round ? nullptr : w.c("home"));
         }
         w.context->rollback();
         w.context->save();
     },
     kBase, kBase},
    {"an edited amount sets the cents of a legacy record",
     [](World& w) {
         // d had no cents. Setting the amount fills them, so the tilde goes, just as when the
         // cents are set directly.
         w.e("d")->setAmount(3);
         w.context->save();
     },
     "a[food] b[home] d[-] c[food] | home:1 food:2", "a[food] b[home] d[-] c[food] | home:1 food:2"},
    {"uncategorise by editing",
     [](World& w) {
         // Losing its category does not move c in the list, and food counts one less.
         w.e("c")->setCategory(nullptr);
         w.context->save();
     },
     "a[food] b[home] d[-]~ c[-] | home:1 food:1", "a[food] b[home] d[-]~ c[-] | home:1 food:1"},
    {"edit, then delete before saving",
     [](World& w) {
         // The pending edits must not get in the way of the deletion: the saved row has to go even
         // though the record's date and note no longer match it.
         w.e("a")->setNote("edited");
         w.e("a")->setDate(Date(0));
         w.context->remove(w.e("a"));
         w.context->save();
     },
     "b[home] d[-]~ c[food] | home:1 food:1", "b[home] d[-]~ c[food] | home:1 food:1"},
    {"move to another category, delete that category, roll back",
     [](World& w) {
         // The link changes twice, from food to home and then to none when home is removed. The
         // roll back must restore food, not home, and give home its own expense b back.
         w.e("a")->setCategory(w.c("home"));
         w.context->remove(w.c("home"));
         w.context->rollback();
     },
     kBase, kBase},
    {"edit an expense inserted in the same batch",
     [](World& w) {
         auto n = noted("n", 5 * 86400.0, w.c("food"));
         w.context->insert(n);
         // n is still an unsaved insert when it is edited. It moves from the top of the list to
         // between a on day 3 and b on day 2, and the row written must carry the later date and
         // category.
         n->setDate(Date(2.5 * 86400.0));
         n->setCategory(w.c("home"));
         w.context->save();
     },
     "a[food] n[home] b[home] d[-]~ c[food] | home:2 food:2",
     "a[food] n[home] b[home] d[-]~ c[food] | home:2 food:2"},
};

TEST(StoreSequenceTest, ListsAndReopenedStoreShowTheSequence) {
    for (const auto& c : kSequences) {
        // Adds the case name to any failure message, which would otherwise show nothing but two
        // strings.
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "store.sqlite";
        {
            // The inner scope destroys the World and then the container, so the second opening
            // reads what reached the file and shares no objects with the first.
            auto container = ModelContainer::open(file);
            World world;
            buildBase(container->mainContext(), world);
            // A wrong base would make the comparisons after it meaningless, so this assertion
            // leaves the test instead of going on.
            ASSERT_EQ(describe(container->mainContext()), kBase);
            c.act(world);
            EXPECT_EQ(describe(container->mainContext()), c.live);
        }
        auto reopened = ModelContainer::open(file);
        EXPECT_EQ(describe(reopened->mainContext()), c.reopened);
    }
}

TEST(StoreTest, EveryFieldSurvivesAReopen) {
    TempDir dir;
    // Neither directory exists yet: opening the store has to create both levels, and the
    // permission checks below look at each of them.
    const auto file = dir.path() / "nested" / "deeper" / "purslet.sqlite";
    // The length is given so that the string continues past the embedded NUL, where construction
    // from a plain character pointer would stop. The note must survive with its NUL, so it cannot
    // be stored or read as a C string.
    const std::string note("Обед 🍕 with\0nul", 21);
    PersistentID categoryId = 0;
    PersistentID expenseId = 0;
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        // A negative sort order, a fractional creation time and multi-byte text: values that a
        // narrower column or a conversion to whole seconds would change.
        auto keyed =
            std::make_shared<Category>("Еда", "🛍️", "#10B981", -7, Date(1700000000.125), "Food");
        auto emptyKey = std::make_shared<Category>("", "", "", 3, Date(-5.5), "");
        context.insert(keyed);
        context.insert(emptyKey);
        auto expense = makeExpense(12.345, Date(1712345678.901), note, keyed, Date(1712345679.5));
        context.insert(expense);
        context.save();
        // The identities are copied out while the container is open, to be compared with those of
        // the records loaded later.
        categoryId = keyed->persistentModelID();
        expenseId = expense->persistentModelID();
        EXPECT_NE(categoryId, 0);
        EXPECT_NE(expenseId, 0);
    }
    // The mask keeps the nine permission bits and leaves out set-group-id and similar bits, which
    // a directory may inherit from its parent.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file.parent_path().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(listing(file.parent_path()), std::set<std::string>{"purslet.sqlite"}); // no side files left
    // WAL mode is recorded in the database file itself, so a separate connection made after the
    // store was closed still reports it.
    EXPECT_EQ(
        SQLite::Database(file.string(), SQLite::OPEN_READWRITE).execAndGet("PRAGMA journal_mode").getString(),
        "wal");

    auto container = ModelContainer::open(file);
    auto& context = container->mainContext();
    ASSERT_EQ(context.categories().size(), 2u);
    const auto& keyed = context.categories()[0];
    EXPECT_EQ(keyed->name(), "Еда");
    EXPECT_EQ(keyed->emoji(), "🛍️");
    EXPECT_EQ(keyed->colorHex(), "#10B981");
    EXPECT_EQ(keyed->sortOrder(), -7);
    EXPECT_EQ(keyed->createdAt(), Date(1700000000.125));
    EXPECT_EQ(keyed->localizationKey(), "Food");
    EXPECT_EQ(keyed->persistentModelID(), categoryId);
    EXPECT_EQ(keyed->expenseCount(), 1u);
    EXPECT_EQ(context.categories()[1]->localizationKey(), std::optional<std::string>(""));
    ASSERT_EQ(context.expenses().size(), 1u);
    const auto& expense = context.expenses()[0];
    EXPECT_EQ(expense->amount(), 12.345);
    // 12.345 is 1234.5 cents and is rounded to 1235, while the amount keeps the value as entered.
    EXPECT_EQ(expense->amountCents(), 1235);
    EXPECT_EQ(expense->date(), Date(1712345678.901));
    EXPECT_EQ(expense->note(), note);
    EXPECT_EQ(expense->createdAt(), Date(1712345679.5));
    // Compares handles, not fields: the loaded expense must point to the very object in the
    // category list, or a rename there would not show through the expense.
    EXPECT_EQ(expense->category(), keyed);
    EXPECT_EQ(expense->persistentModelID(), expenseId);
    EXPECT_TRUE(expense->isLive());
    EXPECT_EQ(expense->context(), &context);
    // Filling the lists from the file must not count as a change, or a freshly opened store would
    // look unsaved.
    EXPECT_FALSE(context.hasChanges());
}

TEST(StoreTest, LegacyRowsWithoutCentsReadTheirAmount) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    // Destroys the container at once, so the connection is closed before the raw one below writes.
    ModelContainer::open(file).reset(); // creates the schema
    {
        SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
        // Rows are planted by SQL because they include what the context would not produce itself,
        // such as a category id of 77 that no row has. SQLite does not enforce foreign keys on a
        // connection unless told to, so that insert is accepted.
        raw.exec("INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category) VALUES "
                 "(1, 19.99, NULL, 10, 'a', 10, NULL), (2, 1.005, NULL, 20, 'b', 20, NULL), "
                 "(3, 12.34, 999, 30, 'c', 30, NULL), (4, 2.5, NULL, 40, 'd', 40, 77)");
    }
    auto container = ModelContainer::open(file);
    // Dates rise with the ids here and the list is newest first, so index 0 is row 4 and index 3
    // is row 1.
    const auto& expenses = container->mainContext().expenses();
    ASSERT_EQ(expenses.size(), 4u);
    EXPECT_EQ(expenses[0]->category(), nullptr); // a dangling category id reads as none
    EXPECT_EQ(expenses[0]->cents(), 250);
    EXPECT_EQ(expenses[1]->amountCents(), 999);
    EXPECT_EQ(expenses[1]->cents(), 999); // amountCents wins over amount
    // cents() works the value out from the amount; reading it does not fill in the stored field,
    // which stays empty.
    EXPECT_EQ(expenses[2]->amountCents(), std::nullopt);
    // 1.005 has no exact binary form and is held slightly below its value, so it is just under
    // 100.5 cents and rounds down to 100.
    EXPECT_EQ(expenses[2]->cents(), 100);
    EXPECT_EQ(expenses[3]->amountCents(), std::nullopt);
    // 19.99 times 100 comes out a hair under 1999 in floating point, so the conversion has to
    // round; cutting off the fraction would give 1998.
    EXPECT_EQ(expenses[3]->cents(), 1999);
}

TEST(StoreTest, OrderOfListsAndMonthRanges) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    auto b = makeCategory("b", 5);
    auto a = makeCategory("a", 5);
    auto z = makeCategory("z", -1);
    for (const auto& category : {b, a, z})
        context.insert(category);
    std::vector<std::string> names;
    for (const auto& category : context.categories())
        names.push_back(category->name());
    // z leads with sort order -1. b and a share 5 and keep the order of their inserts, not that of
    // their names.
    EXPECT_EQ(names, (std::vector<std::string>{"z", "b", "a"}));

    for (const auto& [note, date] : std::vector<std::pair<std::string, double>>{
             {"mid1", 200}, {"old", 100}, {"new", 300}, {"mid2", 200}, {"edge", 250}})
        context.insert(noted(note, date));
    std::string order;
    for (const auto& expense : context.expenses())
        order += std::string(expense->note()) + " ";
    // Newest first. mid1 and mid2 share date 200 and keep the order in which they were inserted.
    EXPECT_EQ(order, "new edge mid1 mid2 old ");

    auto notes = [](std::span<const ExpenseRef> range) {
        std::string text;
        for (const auto& expense : range)
            text += std::string(expense->note()) + " ";
        return text;
    };
    EXPECT_EQ(notes(context.expenses(Date(200), Date(250))), "mid1 mid2 "); // from <= date < to
    EXPECT_EQ(notes(context.expenses(Date(0), Date(1000))), "new edge mid1 mid2 old ");
    // The neighbours at 200 and 250 fall just outside on either side; a range without expenses is
    // empty, not an error.
    EXPECT_EQ(notes(context.expenses(Date(201), Date(249))), "");
    EXPECT_EQ(notes(context.expenses(Date(300), Date(301))), "new ");
}

// Reads never change the context: what was read stays valid until the context next changes.
// Changes reach the lists at once, or at the end of a batch.
TEST(StoreTest, ListsShowEveryChangeAtOnceOrAtTheEndOfABatch) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    World world;
    buildBase(context, world);
    // Reading through a const reference makes sure that nothing below needs a non-const context
    // just to look at the lists.
    const ModelContext& reader = context;

    // The span starts at day 2 and stops before day 3, so it covers b and d. It and the data
    // pointer are kept to see whether further reads move the list.
    const std::span<const ExpenseRef> day2 = reader.expenses(Date(2 * 86400.0), Date(3 * 86400.0));
    const ExpenseRef* data = reader.expenses().data();
    for (int i = 0; i < 3; ++i) // reading again changes nothing
        EXPECT_EQ(describe(reader), kBase);
    // The same address again: the range is a view into the stored list rather than a new copy made
    // for each call.
    EXPECT_EQ(day2.data(), reader.expenses(Date(2 * 86400.0), Date(3 * 86400.0)).data());
    EXPECT_EQ(day2.size(), 2u);
    EXPECT_EQ(reader.expenses().data(), data);

    auto n = noted("n", 5 * 86400.0);
    context.insert(n); // outside a batch: listed at once
    EXPECT_EQ(describe(reader), "n[-] a[food] b[home] d[-]~ c[food] | home:1 food:2");
    // b was home's only expense; the category stays listed with a count of 0.
    context.remove(world.e("b"));
    EXPECT_EQ(describe(reader), "n[-] a[food] d[-]~ c[food] | home:0 food:2");
    {
        const ModelContext::Batch batch(context);
        context.remove(world.e("a"));
        auto m = noted("m", 6 * 86400.0);
        context.insert(m);
        // The lists keep their state until the batch ends; the records know theirs.
        EXPECT_EQ(describe(reader), "n[-] a[food] d[-]~ c[food] | home:0 food:1");
        EXPECT_FALSE(world.e("a")->isLive());
        EXPECT_TRUE(m->isLive());
        {
            const ModelContext::Batch inner(context);
            context.remove(n);
        }
        // n, a, d and c are still listed, although a and n have been removed and m has been
        // inserted by now.
        EXPECT_EQ(reader.expenses().size(), 4u); // only the outermost batch merges
    }
    EXPECT_EQ(describe(reader), "m[-] d[-]~ c[food] | home:0 food:1");
    // Nothing was saved since the base, so this undoes the merged batch as well as the two changes
    // made before it.
    context.rollback();
    EXPECT_EQ(describe(reader), kBase);
}

TEST(StoreTest, EditKeepsIdentityAndCreatedAtAndMovesTheRecordAcrossMonths) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    const double march = 1709251200.0; // 2024-03-01 00:00 UTC
    // 31 days after the first date. It ends March's half-open range and starts April's, so an
    // expense at this very second counts as April.
    const double april = 1711929600.0;
    PersistentID id = 0;
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        auto food = makeCategory("food", 0);
        context.insert(food);
        auto lunch = makeExpense(9.5, Date(march + 3600), "lunch", food, Date(march + 7200));
        context.insert(lunch);
        context.insert(noted("other", april + 3600));
        context.save();
        id = lunch->persistentModelID();
        ASSERT_EQ(context.expenses(Date(march), Date(april)).size(), 1u);

        lunch->setDate(Date(april + 60)); // into April, before "other"
        EXPECT_TRUE(context.expenses(Date(march), Date(april)).empty());
        ASSERT_EQ(context.expenses(Date(april), Date(april + 30 * 86400.0)).size(), 2u);
        // "other" lies an hour into April and lunch a minute, so newest first puts lunch at the
        // back.
        EXPECT_EQ(context.expenses().back(), lunch);
        lunch->setAmount(12.345);
        EXPECT_EQ(lunch->amountCents(), 1235);
        EXPECT_EQ(lunch->amount(), 12.345);
        // The value must be refused before any field is written, since the amount and the cents
        // are set together and could otherwise disagree.
        EXPECT_THROW(lunch->setAmount(std::nan("")), std::domain_error);
        EXPECT_EQ(lunch->amountCents(), 1235); // a refused amount changes nothing
        // An edit is stricter than an insert: inserting an expense with an unknown category drops
        // the category, whereas assigning one to a live record throws and keeps the old link and
        // its count.
        EXPECT_THROW(lunch->setCategory(makeCategory("stray", 9)), std::invalid_argument);
        EXPECT_EQ(lunch->category(), food);
        EXPECT_EQ(food->expenseCount(), 1u);
        context.save();
        EXPECT_EQ(lunch->persistentModelID(), id);
    }
    auto container = ModelContainer::open(file);
    const auto& expenses = container->mainContext().expenses();
    ASSERT_EQ(expenses.size(), 2u);
    const ExpenseRef& lunch = expenses.back();
    EXPECT_EQ(lunch->persistentModelID(), id);
    // The creation date stays at two hours into March, although the expense itself now belongs to
    // April.
    EXPECT_EQ(lunch->createdAt(), Date(march + 7200));
    EXPECT_EQ(lunch->date(), Date(april + 60));
    EXPECT_EQ(lunch->amount(), 12.345);
    EXPECT_EQ(lunch->amountCents(), 1235);
    EXPECT_EQ(lunch->note(), "lunch");
}

#ifndef NDEBUG
TEST(StoreDeathTest, RecordsAreTouchedOnTheirStoresThreadOnly) {
    // The threadsafe style runs the test program anew for the child process instead of just
    // continuing after a fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto container = ModelContainer::openInMemory();
    auto expense = noted("x", 1);
    container->mainContext().insert(expense);
    // The statement runs in the child process, which must die with this text on its error output.
    // The parent's record is not changed. The check is compiled in debug builds alone, hence the
    // NDEBUG guard around the test.
    EXPECT_DEATH(std::thread([&] { expense->setNote("from a worker"); }).join(), "thread that opened it");
}
#endif

// Many inserts and removals at once take another path through the lists than a few.
TEST(StoreTest, ListsStaySortedThroughSmallAndLargeBatches) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<ExpenseRef> all;
    // Rebuilds the expected list from the handles: those still live, newest first, ties by the
    // smaller identity. Removed records stay in the vector and are skipped here, which also lets
    // later rounds pick them again.
    auto check = [&] {
        std::vector<ExpenseRef> expected;
        for (const auto& expense : all) {
            if (expense->isLive())
                expected.push_back(expense);
        }
        std::sort(expected.begin(), expected.end(), [](const ExpenseRef& x, const ExpenseRef& y) {
            if (x->date() != y->date())
                return x->date() > y->date();
            return x->persistentModelID() < y->persistentModelID();
        });
        ASSERT_EQ(purslet::testing::copyOf(context.expenses()), expected);
    };
    // Sizes 1 and 2 run without a batch object, so their changes reach the list one by one; the
    // larger sizes are merged when the batch ends.
    for (int batch : {1, 3, 40, 2, 200, 16, 17}) {
        {
            // More than a few changes in one batch are merged in one pass instead of one by one.
            std::optional<ModelContext::Batch> merged;
            // The optional lets the batch exist conditionally and still live to the end of the
            // block. The block must close before check runs, since the lists do not show the
            // changes until then.
            if (batch > 2)
                merged.emplace(context);
            for (int i = 0; i < batch; ++i) {
                // There are 50 possible dates, so a round of 200 is bound to repeat some and the
                // tie rule gets exercised.
                all.push_back(noted("", static_cast<double>(random() % 50)));
                context.insert(all.back());
            }
        }
        check();
        {
            std::optional<ModelContext::Batch> merged;
            if (batch > 2)
                merged.emplace(context);
            // Picks may repeat or hit a record that is already gone, so removing one that is not
            // live has to do nothing. For a batch of 200 this makes 101 removals and then 50 date
            // changes.
            for (int i = 0; i < batch / 2 + 1; ++i)
                context.remove(all[random() % all.size()]);
            for (int i = 0; i < batch / 4; ++i)
                all[random() % all.size()]->setDate(Date(static_cast<double>(random() % 50)));
        }
        check();
    }
    context.save();
    check();
    // Some of these were removed before the save; they must stay away after the roll back, while
    // those removed just now come back to their old places.
    for (std::size_t i = 0; i < all.size(); i += 3)
        context.remove(all[i]);
    context.rollback();
    check();
}

// Loading orders the rows itself; entry order decides which way it takes.
TEST(StoreTest, ReopenedListsAreInListOrder) {
    struct Pattern {
        const char* name;
        // Gives the date for the i-th inserted expense, so a pattern decides how far the order of
        // entry differs from the order of the list.
        std::function<double(int)> date;
    };
    std::mt19937 random(11);
    const Pattern patterns[] = {
        {"entered as they happen, some booked earlier, some ahead, some on the same moment",
         [&](int i) {
             // Around one entry in twenty takes each of the odd branches. For i = 100 the usual
             // date is 1000; the branches give 500, 4000 or 990, the last being the usual date of
             // the entry before it.
             const auto r = random() % 20;
             if (r == 0)
                 return i * 10.0 - 500;
             if (r == 1)
                 return i * 10.0 + 3000;
             if (r == 2)
                 return (i - 1) * 10.0;
             return i * 10.0;
         }},
        {"in no order", [&](int) { return static_cast<double>(random() % 300); }},
        {"newest entered first (a restored backup), a few out of place",
         [&](int i) { return random() % 15 == 0 ? i * 7.0 : -i * 10.0; }},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        TempDir dir;
        const auto file = dir.path() / "store.sqlite";
        // Pairs of date and identity are kept instead of handles, because the reopened container
        // builds new objects and only the values can be compared.
        std::vector<std::pair<double, PersistentID>> expected;
        {
            auto container = ModelContainer::open(file);
            for (int i = 0; i < 400; ++i) {
                auto expense = noted("", pattern.date(i));
                container->mainContext().insert(expense);
                expected.emplace_back(expense->date().seconds, expense->persistentModelID());
            }
            container->mainContext().save();
        }
        // Dates descending, then identities ascending: the same order the live lists keep, now
        // expected straight from loading.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        auto container = ModelContainer::open(file);
        std::vector<std::pair<double, PersistentID>> loaded;
        for (const auto& expense : container->mainContext().expenses())
            loaded.emplace_back(expense->date().seconds, expense->persistentModelID());
        EXPECT_EQ(loaded, expected);
    }
}

TEST(StoreTest, IdentityIsStableAndNeverReused) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    PersistentID savedId = 0;
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        auto expense = noted("x", 10);
        context.insert(expense);
        savedId = expense->persistentModelID();
        EXPECT_NE(savedId, 0); // given at insert, before any save
        const ExpenseRef& listed = context.expenses().front();
        EXPECT_EQ(listed, expense);
        // The handle from the list and the one inserted must agree in hash as well as in equality,
        // so that either finds the other's entry in a hashed container.
        EXPECT_EQ(std::hash<ExpenseRef>{}(listed), std::hash<ExpenseRef>{}(expense));
        context.save();
        EXPECT_EQ(expense->persistentModelID(), savedId);

        auto dropped = noted("y", 20);
        context.insert(dropped);
        const auto droppedId = dropped->persistentModelID();
        // The roll back drops y but does not take back its number, so a handle still kept to y can
        // never share an identity with z.
        context.rollback();
        EXPECT_FALSE(dropped->isLive());
        auto next = noted("z", 30);
        context.insert(next);
        EXPECT_GT(next->persistentModelID(), droppedId); // a rolled-back id is not handed out again
        context.save();
    }
    auto container = ModelContainer::open(file);
    const auto& expenses = container->mainContext().expenses();
    ASSERT_EQ(expenses.size(), 2u);
    // x is dated 10 and z 30, so x is the second in the list.
    EXPECT_EQ(expenses[1]->persistentModelID(), savedId);
    EXPECT_EQ(expenses[1]->note(), "x");
}

// New ids follow the largest stored one; past the largest possible id they are the smallest
// free ones, never a second record with one id, never 0 ("not inserted").
TEST(StoreTest, NewIdentitiesStayUniqueAtTheTopOfTheRange) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        // Identities planted in both tables before the store is opened; expected lists what three
        // inserts after that must be given. From top - 2 the next are top - 1 and top, and then
        // the search falls back to 1, the smallest free one. With 1, 2, 4 and top taken it gives
        // 3, 5 and 6.
        std::vector<std::int64_t> stored;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"just below the top", {top - 2}, {top - 1, top, 1}},
        {"at the top, with gaps below", {1, 2, 4, top}, {3, 5, 6}},
        {"only negative ids", {-7}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "store.sqlite";
        (void)ModelContainer::open(file);
        {
            SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
            for (const std::int64_t id : c.stored) {
                SQLite::Statement category(
                    raw, "INSERT INTO category VALUES (?, 'c', 'e', '#000000', 0, 0, NULL)");
                // Bound as a 64-bit value rather than pasted into the text, so the largest
                // identity goes in exactly.
                category.bind(1, id);
                category.exec();
                SQLite::Statement expense(raw,
                                          "INSERT INTO expense (id, amount, amountCents, date, note, createdAt, category) "
                                          "VALUES (?, 1, 100, 0, 'stored', 0, NULL)");
                expense.bind(1, id);
                expense.exec();
            }
        }
        std::set<std::int64_t> expenseIds(c.stored.begin(), c.stored.end());
        {
            auto container = ModelContainer::open(file);
            auto& context = container->mainContext();
            std::vector<std::int64_t> categoryIds;
            std::vector<std::int64_t> newExpenseIds;
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                auto category = makeCategory("new", 1);
                context.insert(category);
                categoryIds.push_back(category->persistentModelID());
                auto expense = noted("new", 1);
                context.insert(expense);
                newExpenseIds.push_back(expense->persistentModelID());
            }
            // Categories and expenses are inserted in turn and still get the same numbers, so each
            // table counts for itself; one shared counter would have given the two lists different
            // values.
            EXPECT_EQ(categoryIds, c.expected);
            EXPECT_EQ(newExpenseIds, c.expected);
            // Merged into the stored identities: a new one that repeated a stored one would vanish
            // in the set, and the rows loaded below would not match.
            expenseIds.insert(newExpenseIds.begin(), newExpenseIds.end());
            EXPECT_FALSE(context.trySave().has_value());
        }
        auto reopened = ModelContainer::open(file);
        std::set<std::int64_t> loaded;
        for (const auto& expense : reopened->mainContext().expenses())
            loaded.insert(expense->persistentModelID());
        EXPECT_EQ(loaded, expenseIds);
        EXPECT_EQ(reopened->mainContext().categories().size(), c.stored.size() + c.expected.size());
    }
}

TEST(StoreTest, HandlesOutliveTheStore) {
    ExpenseRef kept;
    CategoryRef category;
    {
        auto container = ModelContainer::openInMemory();
        category = makeCategory("c", 0);
        container->mainContext().insert(category);
        kept = noted("x", 1, category);
        container->mainContext().insert(kept);
        container->mainContext().save();
        // kept is removed and saved before the store goes, while the category is still live at
        // that moment. Both kinds of handle must end up without a context.
        container->mainContext().remove(kept);
        container->mainContext().save();
    }
    EXPECT_EQ(kept->context(), nullptr);
    EXPECT_EQ(category->context(), nullptr);
    category->setName("still usable"); // must not reach the destroyed context
    kept->setAmountCents(3);
    EXPECT_EQ(category->name(), "still usable");

    auto other = ModelContainer::openInMemory();
    // Once its store is gone, a record can be inserted into another one, and the list there holds
    // the same object.
    other->mainContext().insert(category); // a new life in another store
    EXPECT_TRUE(category->isLive());
    EXPECT_EQ(other->mainContext().categories().front(), category);
}

TEST(StoreTest, FailedSaveKeepsChangesAndALaterSaveWritesThem) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        World world;
        buildBase(context, world);
        // Makes the store refuse writes, so the save fails without any damage to the file or its
        // permissions.
        container->refuseWritesForTesting(true);
        // An insert, a deletion and an edit, so that all three kinds of pending change have to
        // survive the failed save.
        context.insert(noted("n", 10 * 86400.0, world.c("home")));
        context.remove(world.e("c"));
        world.c("food")->setName("meals");
        try {
            context.save();
            FAIL() << "save succeeded against a store refusing writes";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::saveFailed);
            EXPECT_EQ(error.cause(), StoreError::Cause::noPermission); // the authorizer's refusal
            EXPECT_FALSE(error.detail().empty());                      // SQLite's own text
        }
        EXPECT_TRUE(context.hasChanges());
        // n on day 10 leads and counts for home along with b. With c removed, a is the one expense
        // left in the renamed food.
        const std::string pending = "n[home] a[meals] b[home] d[-]~ | home:2 meals:1";
        EXPECT_EQ(describe(context), pending);
        EXPECT_THROW(context.save(), StoreError); // still refused, still pending
        EXPECT_EQ(describe(context), pending);
        container->refuseWritesForTesting(false);
        // Nothing is repeated by the caller: the changes kept from the two failed attempts are
        // what this save writes.
        context.save();
        EXPECT_FALSE(context.hasChanges());
    }
    auto reopened = ModelContainer::open(file);
    EXPECT_EQ(describe(reopened->mainContext()), "n[home] a[meals] b[home] d[-]~ | home:2 meals:1");
}

// Another record type's rows written with a save commit with it or not at all, and are read back
// through the context's connection.
TEST(StoreTest, WritesOfOtherTablesCommitOrRollBackWithTheSave) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    auto count = [](ModelContext& context) {
        int rows = 0;
        // Reads through the context's own connection. The temporary table belongs to that
        // connection, so another one opened on the file would not find it.
        context.read([&](SQLite::Database& db) { rows = db.execAndGet("SELECT count(*) FROM scratch").getInt(); });
        return rows;
    };
    {
        auto container = ModelContainer::open(file);
        auto& context = container->mainContext();
        World world;
        buildBase(context, world);
        // A table of the test's own, made outside any save (the schema check is not reopened here).
        context.read([](SQLite::Database& db) { db.exec("CREATE TEMP TABLE scratch (expense INTEGER)"); });
        const ExpenseRef added = noted("n", 10 * 86400.0, world.c("home"));
        context.insert(added);
        const auto id = added->persistentModelID();
        // A write that fails after the records were written takes them back with it.
        auto failing = [&](SQLite::Database& db) {
            // This statement succeeds and the next one fails, so the row written here must be
            // undone together with the expense rows.
            db.exec("INSERT INTO scratch VALUES (" + std::to_string(id) + ")");
            db.exec("INSERT INTO no_such_table VALUES (1)");
        };
        EXPECT_THROW(context.save(failing), StoreError);
        EXPECT_TRUE(context.hasChanges());
        // The scratch row is gone too, so the extra write shares one transaction with the records
        // and is not committed on its own.
        EXPECT_EQ(count(context), 0);
        // One that succeeds sees the inserted expense's row in the same transaction.
        int seen = 0;
        context.save([&](SQLite::Database& db) {
            // Finding the row shows that the records are written before the callback runs, which
            // lets it refer to an expense added in the same save.
            seen = db.execAndGet("SELECT count(*) FROM expense WHERE id = " + std::to_string(id)).getInt();
            db.exec("INSERT INTO scratch VALUES (" + std::to_string(id) + ")");
        });
        EXPECT_EQ(seen, 1);
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(count(context), 1);
        // Without pending changes the write still runs, and a refused one is reported.
        EXPECT_FALSE(context.trySave([](SQLite::Database& db) { db.exec("INSERT INTO scratch VALUES (0)"); }));
        EXPECT_EQ(count(context), 2);
        container->refuseWritesForTesting(true);
        // The refused statement comes back as an error although there were no record changes to
        // save, and the reopened store must still hold its rows.
        EXPECT_TRUE(context.trySave([](SQLite::Database& db) { db.exec("DELETE FROM expense"); }));
    }
    auto reopened = ModelContainer::open(file);
    // The four expenses of the base and n.
    EXPECT_EQ(reopened->mainContext().expenseCount(), 5u);
}

// Saves that delete many rows write them in batches; the batch edges must neither skip nor
// take a row, and a refused save must leave every row in the file.
TEST(StoreTest, LargeDeletionsRemoveExactlyTheDeletedRows) {
    struct Case {
        std::size_t stored;
        std::size_t deleted;
    };
    // From a few rows to the whole table, with totals of no particular roundness; the last case
    // leaves nothing to keep, so the reopened store must be empty.
    const Case cases[] = {{10, 3}, {600, 500}, {1234, 1103}, {1234, 1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.deleted) + " of " + std::to_string(c.stored));
        TempDir dir;
        const auto file = dir.path() / "store.sqlite";
        std::set<std::string> kept;
        {
            auto container = ModelContainer::open(file);
            auto& context = container->mainContext();
            std::vector<ExpenseRef> expenses;
            for (std::size_t i = 0; i < c.stored; ++i) {
                // Dates repeat after 97 rows while the notes stay unique, so the rows can be told
                // apart by note alone.
                expenses.push_back(noted("e" + std::to_string(i), double(i % 97) * 86400.0));
                context.insert(expenses.back());
            }
            context.save();
            // Deleted in an order unrelated to ids or dates.
            std::shuffle(expenses.begin(), expenses.end(), std::mt19937(7));
            for (std::size_t i = 0; i < expenses.size(); ++i) {
                if (i < c.deleted)
                    context.remove(expenses[i]);
                else
                    kept.emplace(expenses[i]->note());
            }

            container->refuseWritesForTesting(true);
            EXPECT_THROW(context.save(), StoreError);
            EXPECT_TRUE(context.hasChanges());
            // The live list leaves out the removed expenses even though the save failed: the
            // deletions are pending, not undone.
            EXPECT_EQ(context.expenses().size(), kept.size());
            {
                // A separate connection sees what is committed in the file, where each of the
                // stored rows must still be present. Its scope closes it before the store writes
                // again.
                SQLite::Database reader(file.string(), SQLite::OPEN_READONLY);
                EXPECT_EQ(reader.execAndGet("SELECT count(*) FROM expense").getInt64(),
                          std::int64_t(c.stored));
            }
            container->refuseWritesForTesting(false);
            context.save();
            EXPECT_FALSE(context.hasChanges());
        }
        auto reopened = ModelContainer::open(file);
        std::set<std::string> notes;
        for (const auto& expense : reopened->mainContext().expenses())
            notes.emplace(expense->note());
        EXPECT_EQ(notes, kept);
    }
}

TEST(StoreTest, HasChanges) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    EXPECT_FALSE(context.hasChanges());
    auto category = makeCategory("c", 0);
    context.insert(category);
    EXPECT_TRUE(context.hasChanges());
    context.save();
    EXPECT_FALSE(context.hasChanges());
    // Setters compare before they record a change, so assigning the present value leaves the
    // context clean.
    category->setName("c"); // the same value is no change
    EXPECT_FALSE(context.hasChanges());
    category->setEmoji("🍕");
    EXPECT_TRUE(context.hasChanges());
    context.rollback();
    EXPECT_EQ(category->emoji(), "🙂");
    EXPECT_FALSE(context.hasChanges());
    auto expense = noted("x", 1);
    context.insert(expense);
    // The insert was never saved, so the removal cancels it and there is nothing left to write.
    context.remove(expense);
    EXPECT_FALSE(context.hasChanges());
}

// ---- notifications

class Recorder : public ContextObserver {
  public:
    // Keeps a copy of the change set, and stores it before running the hook, so that a hook can
    // tell by the size of received which round it is in.
    void contextDidChange(const ChangeSet& changes) override {
        received.push_back(changes);
        if (onChange)
            onChange();
    }
    std::vector<ChangeSet> received;
    // Left empty unless a test needs to act while it is being told.
    std::function<void()> onChange;
};

// Notes for expenses, names for categories, sorted so that the order inside a change set does not
// matter. The text is read when this is called, not when the change was told, so a renamed record
// appears under its new name.
template <class Ref> std::vector<std::string> names(const std::vector<Ref>& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        if constexpr (std::is_same_v<Ref, ExpenseRef>)
            result.emplace_back(record->note());
        else
            result.push_back(record->name());
    }
    std::sort(result.begin(), result.end());
    return result;
}

using Names = std::vector<std::string>;

TEST(StoreNotificationTest, ChangesAreBatchedAndCoalesced) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    World world;
    buildBase(context, world);
    Recorder recorder;
    // Subscribed after the base was built and saved, so the inserts that made it are not part of
    // what is received.
    auto subscription = context.subscribe(recorder);

    auto fresh = noted("fresh", 9);
    auto gone = noted("gone", 9);
    context.insert(fresh);
    context.insert(gone);
    context.remove(gone);               // inserted and removed in one batch: never told
    world.e("d")->setAmountCents(1999); // updated
    world.e("d")->setAmountCents(2000); // once
    world.c("home")->setName("house");
    context.remove(world.e("a"));
    context.remove(world.c("food"));        // clears c's category: c is updated
    EXPECT_TRUE(recorder.received.empty()); // nothing until the batch ends
    context.save();

    ASSERT_EQ(recorder.received.size(), 1u);
    const auto& changes = recorder.received[0];
    EXPECT_FALSE(changes.reset);
    EXPECT_EQ(names(changes.insertedExpenses), (Names{"fresh"}));
    EXPECT_EQ(names(changes.deletedExpenses), (Names{"a"}));
    // c appears because removing food cleared its category. a was in food as well, but it was
    // removed itself and is told as deleted alone.
    EXPECT_EQ(names(changes.updatedExpenses), (Names{"c", "d"}));
    EXPECT_EQ(names(changes.updatedCategories), (Names{"house"}));
    EXPECT_EQ(names(changes.deletedCategories), (Names{"food"}));
    EXPECT_TRUE(changes.insertedCategories.empty());
    EXPECT_TRUE(changes.touchesCategories());

    context.save(); // nothing new: no notification
    context.processPendingChanges();
    EXPECT_EQ(recorder.received.size(), 1u);

    auto later = noted("later", 9);
    context.insert(later);
    later->setAmountCents(5); // a change to an inserted record is reported as the insert
    // Delivers the pending changes without saving them; the save above did the same as part of its
    // work.
    context.processPendingChanges();
    ASSERT_EQ(recorder.received.size(), 2u);
    EXPECT_EQ(names(recorder.received[1].insertedExpenses), (Names{"later"}));
    EXPECT_TRUE(recorder.received[1].updatedExpenses.empty());
    EXPECT_FALSE(recorder.received[1].touchesCategories());

    context.remove(world.e("b"));
    context.rollback();
    ASSERT_EQ(recorder.received.size(), 3u);
    // A roll back is told as a reset with empty lists instead of as single changes, so an observer
    // has to read the lists again. The removal of b, not yet told, is dropped as well.
    EXPECT_TRUE(recorder.received[2].reset);
    EXPECT_TRUE(recorder.received[2].deletedExpenses.empty());
}

TEST(StoreNotificationTest, EditsAreToldAsUpdatesOnce) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    World world;
    buildBase(context, world);
    Recorder recorder;
    auto subscription = context.subscribe(recorder);
    world.e("a")->setNote("a"); // the value it has: no change
    EXPECT_FALSE(context.hasChanges());
    world.e("a")->setNote("lunch");
    world.e("a")->setAmount(4);
    world.e("b")->setDate(Date(9));
    world.e("c")->setCategory(world.c("home"));
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_TRUE(context.hasChanges());
    context.save();
    ASSERT_EQ(recorder.received.size(), 1u);
    // a shows up once under its new note, although both its note and its amount changed.
    EXPECT_EQ(names(recorder.received[0].updatedExpenses), (Names{"b", "c", "lunch"}));
    EXPECT_TRUE(recorder.received[0].insertedExpenses.empty());
    // Moving c to home changes what home counts, but the category record itself was not edited, so
    // this does not count as touching categories.
    EXPECT_FALSE(recorder.received[0].touchesCategories());
}

TEST(StoreNotificationTest, FailedSaveStillNotifies) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    Recorder recorder;
    auto subscription = context.subscribe(recorder);
    container->refuseWritesForTesting(true);
    context.insert(noted("x", 1));
    // The changes are told even though they could not be written, because the live lists already
    // show x and an observer would otherwise lag behind them.
    const auto failure = context.trySave();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), StoreError::Kind::saveFailed);
    EXPECT_TRUE(context.hasChanges()); // kept for the next attempt
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(names(recorder.received[0].insertedExpenses), (Names{"x"}));
}

TEST(StoreNotificationTest, ObserversMayUnsubscribeAndChangeTheStoreWhileTold) {
    auto container = ModelContainer::openInMemory();
    auto& context = container->mainContext();
    Recorder first;
    Recorder second;
    Recorder third;
    ContextSubscription firstSubscription;
    ContextSubscription secondSubscription;
    // Runs while observers are being told: it drops its own subscription and that of the next one
    // in line, so the walk over the subscribers has to cope with entries vanishing ahead of it.
    first.onChange = [&] {
        firstSubscription.reset();
        secondSubscription.reset(); // not told any more, even in this round
    };
    // The size test limits the insert to the first round. Without it each round would insert again
    // and cause another one, without end.
    third.onChange = [&] {
        if (third.received.size() == 1)
            context.insert(noted("from observer", 2)); // told in a further round
    };
    firstSubscription = context.subscribe(first);
    secondSubscription = context.subscribe(second);
    auto thirdSubscription = context.subscribe(third);
    context.insert(noted("x", 1));
    context.processPendingChanges();
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_TRUE(second.received.empty());
    // The first round tells of x, and the second tells of the expense inserted during the first. A
    // single call to processPendingChanges goes on until nothing is pending.
    ASSERT_EQ(third.received.size(), 2u);
    EXPECT_EQ(names(third.received[1].insertedExpenses), (Names{"from observer"}));
}

TEST(StoreNotificationTest, SubscriptionOutlivingTheStoreIsHarmless) {
    Recorder recorder;
    ContextSubscription subscription;
    {
        auto container = ModelContainer::openInMemory();
        subscription = container->mainContext().subscribe(recorder);
        EXPECT_TRUE(subscription.active());
    }
    // The destroyed context marks the subscription as inactive, so the reset after it finds
    // nothing to reach back to.
    EXPECT_FALSE(subscription.active());
    subscription.reset(); // the context is gone: nothing to unsubscribe from, nothing touched
}

// ---- files the store cannot use

struct BadFileCase {
    const char* name;
    // Creates the file under test at the path it is given; kind is the error that opening it must
    // report.
    std::function<void(const fs::path&)> make;
    StoreError::Kind kind;
};

// The 2000 notes of more than 100 bytes spread over many pages, so cutting the file short or
// overwriting a page hits real rows. Each note ends in its number, which lets a single row be
// found in the raw bytes. The container closes on return, leaving a finished file.
void makeStore(const fs::path& file) {
    auto container = ModelContainer::open(file);
    auto& context = container->mainContext();
    auto category = makeCategory("c", 0);
    context.insert(category);
    for (int i = 0; i < 2000; ++i)
        context.insert(noted(std::string(100, 'x') + std::to_string(i), i, category));
    context.save();
}

// The statements this version creates its store with, as a file of another program could copy
// them: `change` edits the text before it runs.
const char* const kSchemaSql =
    "CREATE TABLE category (  id INTEGER PRIMARY KEY,  name TEXT NOT NULL,  emoji TEXT NOT NULL,"
    "  colorHex TEXT NOT NULL,  sortOrder INTEGER NOT NULL,  createdAt REAL,  localizationKey TEXT NULL);"
    "CREATE TABLE expense (  id INTEGER PRIMARY KEY,  amount REAL,  amountCents INTEGER NULL,  date REAL,"
    "  note TEXT NOT NULL,  createdAt REAL,"
    "  category INTEGER NULL REFERENCES category(id) ON DELETE SET NULL);"
    "CREATE INDEX expense_date ON expense(date);"
    "CREATE INDEX expense_category ON expense(category);";

// Builds a database by hand from the edited schema. Everything but the schema matches a store of
// this version, so a refusal can come from the schema comparison alone.
void makeStoreWithSchema(const fs::path& file, const std::function<std::string(std::string)>& change) {
    SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec("PRAGMA journal_mode=WAL");
    database.exec(change(kSchemaSql));
    // The application id equals 0x50757273, the value the header check of a newly created store
    // expects.
    database.exec("PRAGMA application_id = 1349874291; PRAGMA user_version = 1");
}

// Replaces the first match only. A text that is not found fails the test, since the schema would
// otherwise stay as it was and the case would test nothing.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// A store of this app with `sql` run on it afterwards.
auto storeThen(std::string sql) {
    // The text is captured by value because the returned function runs long after the parameter is
    // gone. The temporary connection closes at the end of its statement, so the change is in the
    // file before it is opened as a store.
    return [sql](const fs::path& f) {
        makeStore(f);
        SQLite::Database(f.string(), SQLite::OPEN_READWRITE).exec(sql);
    };
}

const BadFileCase kBadFiles[] = {
    {"text file", [](const fs::path& f) { writeBytes(f, "name,amount\nlunch,12.50\n"); },
     StoreError::Kind::notADatabase},
    {"shorter than a header",
     [](const fs::path& f) { writeBytes(f, std::string("SQLite format 3\0", 16) + "abc"); },
     StoreError::Kind::notADatabase},
    {"header of garbage",
     [](const fs::path& f) {
         // The sixteen bytes of SQLite's magic are right, NUL included, and the rest is not, so
         // looking at the magic alone would not reject this file.
         writeBytes(f, std::string("SQLite format 3\0", 16) + std::string(4000, '\xff'));
     },
     StoreError::Kind::notADatabase},
    {"truncated store",
     [](const fs::path& f) {
         makeStore(f);
         // Read into memory first, because writing truncates the file.
         const auto bytes = readBytes(f);
         writeBytes(f, bytes.substr(0, bytes.size() / 2));
     },
     StoreError::Kind::notADatabase},
    {"truncated to a few pages",
     [](const fs::path& f) {
         makeStore(f);
         // Keeps the first three pages of 4096 bytes, 12288 in all: the header and the start of
         // the file are sound, but pages they refer to are missing.
         writeBytes(f, readBytes(f).substr(0, 4096 * 3));
     },
     StoreError::Kind::notADatabase},
    {"store from a newer version",
     [](const fs::path& f) {
         makeStore(f);
         SQLite::Database(f.string(), SQLite::OPEN_READWRITE).exec("PRAGMA user_version = " + std::to_string(StoreDatabase::schemaVersion + 1));
     },
     StoreError::Kind::newerVersion},
    {"another program's database",
     [](const fs::path& f) {
         SQLite::Database other(f.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         other.exec(
             "CREATE TABLE expense (id INTEGER PRIMARY KEY, what TEXT); INSERT INTO expense VALUES (1, 'x')");
     },
     StoreError::Kind::notADatabase},
    {"another program's database in WAL mode with a version",
     [](const fs::path& f) {
         // Matches a store in its journal mode, its version number and its table names, so none of
         // these may be enough to accept a file.
         SQLite::Database other(f.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         other.exec("PRAGMA journal_mode=WAL; PRAGMA user_version = 1; CREATE TABLE category (x); "
                    "CREATE TABLE expense (y)");
     },
     StoreError::Kind::notADatabase},
    // The schema is compared whole: anything this version did not create makes the file foreign.
    {"a trigger of another program",
     storeThen("CREATE TRIGGER wipe AFTER INSERT ON expense BEGIN DELETE FROM category; END"),
     StoreError::Kind::notADatabase},
    {"a view", storeThen("CREATE VIEW everything AS SELECT * FROM expense"), StoreError::Kind::notADatabase},
    {"an extra index", storeThen("CREATE INDEX expense_note ON expense(note)"),
     StoreError::Kind::notADatabase},
    {"an extra column", storeThen("ALTER TABLE expense ADD COLUMN tag TEXT"), StoreError::Kind::notADatabase},
    {"an extra table", storeThen("CREATE TABLE notes (x)"), StoreError::Kind::notADatabase},
    {"a missing index", storeThen("DROP INDEX expense_category"), StoreError::Kind::notADatabase},
    {"a column of another type",
     [](const fs::path& f) {
         makeStoreWithSchema(f, [](std::string sql) { return replaced(sql, "amount REAL", "amount TEXT"); });
     },
     StoreError::Kind::notADatabase},
    {"a constraint the app never made",
     [](const fs::path& f) {
         makeStoreWithSchema(f, [](std::string sql) {
             // Columns and types stay as they were; only the added condition differs, so the
             // comparison must look at more than column names and types.
             return replaced(sql, "note TEXT NOT NULL", "note TEXT NOT NULL CHECK (length(note) < 5)");
         });
     },
     StoreError::Kind::notADatabase},
    {"a page of rows in the middle is garbage",
     [](const fs::path& f) {
         makeStore(f);
         auto bytes = readBytes(f);
         // Looks for the text of row 1000, roughly half way through the rows, to find a page that
         // is sure to hold table content.
         const auto at = bytes.find(std::string(100, 'x') + "1000");
         ASSERT_NE(at, std::string::npos);
         // Integer division rounds down to the start of the page: a match at byte 10000 gives
         // 8192.
         const std::size_t page = at / 4096 * 4096;
         // Overwrites the whole page, its own header included, while the first page with the
         // schema stays intact. The damage therefore shows only when the other pages are looked at
         // as well.
         std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page),
                   bytes.begin() + static_cast<std::ptrdiff_t>(page + 4096), '\x5a');
         writeBytes(f, bytes);
     },
     StoreError::Kind::notADatabase},
};

TEST(StoreFileTest, UnusableFilesAreRefusedAndLeftAsTheyWere) {
    for (const auto& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "purslet.sqlite";
        c.make(file);
        const auto before = readBytes(file);
        const auto filesBefore = listing(dir.path());
        // Opened twice, because a first attempt that altered the file or left something next to it
        // could change the outcome of the second.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                auto container = ModelContainer::open(file);
                ADD_FAILURE() << "opened";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.kind(), c.kind);
            }
            // Byte for byte, so the refusal must not convert, repair or even touch the header of a
            // file that may belong to something else.
            EXPECT_EQ(readBytes(file), before);
            EXPECT_EQ(listing(dir.path()), filesBefore);
        }
    }
}

TEST(StoreFileTest, TheSameSchemaLaidOutDifferentlyIsOurs) {
    TempDir dir;
    const auto file = dir.path() / "purslet.sqlite";
    makeStoreWithSchema(file, [](std::string sql) {
        // Only white space changes, in the category table here and in an index below, so the
        // comparison has to ignore layout while still noticing the real differences listed in the
        // bad files.
        sql = replaced(sql, "(  id INTEGER", "(\n\tid   INTEGER");
        return replaced(sql, "ON expense(date)", "ON expense ( date )");
    });
    auto container = ModelContainer::open(file);
    container->mainContext().insert(makeCategory("c", 0));
    EXPECT_FALSE(container->mainContext().trySave().has_value());
}

// Reads four bytes as a big-endian number, the byte order of SQLite's header: 00 00 01 02 gives
// 258. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended, and at()
// throws if the file is too short.
std::uint32_t headerField(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

// A new store appears whole (schema, version, application id in the file itself) or not at all,
// and what an interrupted creation left behind goes at the next opening.
TEST(StoreFileTest, ANewStoreIsWrittenWholeAndLeftoversOfAnInterruptedOneGo) {
    TempDir dir;
    const auto file = dir.path() / "purslet.sqlite";
    const auto leftover = dir.path() / "purslet.sqlite.creating-Ab12Cd";
    writeBytes(leftover, "SQLite format 3");
    writeBytes(dir.path() / "purslet.sqlite.creating-Ab12Cd-journal", "journal");
    writeBytes(dir.path() / "purslet.sqlite.creating-Zz99Zz-wal", "a log whose file is gone");
    // Begins with another store's name, so clearing up after this store must leave it alone.
    writeBytes(dir.path() / "other.sqlite.creating-Ab12Cd", "another store's");
    writeBytes(dir.path() / "purslet.sqlite.lock", "");
    // One being built right now by another process: it holds the lock on it.
    const auto building = dir.path() / "purslet.sqlite.creating-Busy00";
    writeBytes(building, "");
    // An flock lock belongs to the opened description, not to the process, so this one conflicts
    // with a lock attempt made through another open even though the test runs in a single process.
    const int held = ::open(building.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    (void)ModelContainer::open(file);
    ::close(held);
    // Both Ab12Cd files of this store and the stray log are gone. The locked one stays, as do the
    // other store's file and the lock file.
    EXPECT_EQ(listing(dir.path()),
              (std::set<std::string>{"other.sqlite.creating-Ab12Cd", "purslet.sqlite",
                                     "purslet.sqlite.creating-Busy00", "purslet.sqlite.lock"}));
    const std::string bytes = readBytes(file);
    // Read from the raw file after the container was closed, which shows that the values are in
    // the main file and not just in a log beside it.
    EXPECT_EQ(headerField(bytes, 60), std::uint32_t{StoreDatabase::schemaVersion}); // user_version
    EXPECT_EQ(headerField(bytes, 68), 0x50757273u); // application_id
    EXPECT_EQ(bytes[18], 2);                        // WAL mode
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StoreFileTest, AJournalOrLogWithoutItsStoreIsNotTakenForANewStore) {
    for (const char* side : {"-journal", "-wal"}) {
        SCOPED_TRACE(side);
        TempDir dir;
        const auto file = dir.path() / "purslet.sqlite";
        // A side file without its database suggests that the store itself was lost. A new store
        // created here would have to get rid of what may be the only remains of it.
        writeBytes(dir.path() / (std::string("purslet.sqlite") + side), std::string(4096, 'j'));
        const auto before = listing(dir.path());
        try {
            (void)ModelContainer::open(file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.cause(), StoreError::Cause::damaged);
        }
        EXPECT_EQ(listing(dir.path()), before);
    }
}

TEST(StoreFileTest, EmptyFileBecomesANewStoreAndReadOnlyDirectoryFailsCleanly) {
    TempDir dir;
    const auto file = dir.path() / "purslet.sqlite";
    // An empty file holds nothing that could be lost, so it is filled as a new store instead of
    // being refused as foreign.
    writeBytes(file, "");
    {
        auto container = ModelContainer::open(file);
        container->mainContext().insert(makeCategory("c", 0));
        container->mainContext().save();
    }
    EXPECT_EQ(ModelContainer::open(file)->mainContext().categories().size(), 1u);

    // A directory where the file should be.
    fs::create_directory(dir.path() / "folder.sqlite");
    try {
        (void)ModelContainer::open(dir.path() / "folder.sqlite");
        ADD_FAILURE() << "opened a directory";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::openFailed);
        EXPECT_FALSE(error.detail().empty());
    }
    // A missing parent that cannot be made (a file is in the way).
    writeBytes(dir.path() / "blocker", "x");
    EXPECT_THROW((void)ModelContainer::open(dir.path() / "blocker" / "purslet.sqlite"), StoreError);
}

TEST(StoreFileTest, InMemoryStoreStartsEmptyAndIsLost) {
    {
        auto container = ModelContainer::openInMemory();
        container->mainContext().insert(makeCategory("c", 0));
        container->mainContext().save();
        EXPECT_EQ(container->mainContext().categories().size(), 1u);
    }
    // A second in-memory container has a database of its own and shares nothing with the one
    // before it.
    auto container = ModelContainer::openInMemory();
    EXPECT_TRUE(container->mainContext().categories().empty());
    EXPECT_TRUE(container->mainContext().expenses().empty());
}

// ---- why a store failed

TEST(StoreErrorTest, CausesOfSQLiteAndSystemFailures) {
    // The SQLite code sets the cause and the system error refines it: a failed write is diskFull
    // with ENOSPC but other with EIO, and SQLITE_READONLY turns from readOnly into noPermission
    // with EACCES. Extended codes such as SQLITE_BUSY_SNAPSHOT must give the same cause as their
    // primary code.
    const struct {
        int code;
        int systemError;
        StoreError::Cause cause;
    } cases[] = {
        {SQLITE_CORRUPT, 0, StoreError::Cause::damaged},
        {SQLITE_NOTADB, 0, StoreError::Cause::damaged},
        {SQLITE_FULL, 0, StoreError::Cause::diskFull},
        {SQLITE_IOERR_WRITE, ENOSPC, StoreError::Cause::diskFull},
        {SQLITE_IOERR_WRITE, EFBIG, StoreError::Cause::diskFull},
        {SQLITE_IOERR_FSYNC, EDQUOT, StoreError::Cause::diskFull},
        {SQLITE_IOERR_WRITE, EIO, StoreError::Cause::other},
        {SQLITE_READONLY, 0, StoreError::Cause::readOnly},
        {SQLITE_READONLY_DIRECTORY, 0, StoreError::Cause::readOnly},
        {SQLITE_READONLY, EACCES, StoreError::Cause::noPermission},
        {SQLITE_CANTOPEN, EROFS, StoreError::Cause::readOnly},
        {SQLITE_CANTOPEN, EACCES, StoreError::Cause::noPermission},
        {SQLITE_CANTOPEN, ENOENT, StoreError::Cause::other},
        {SQLITE_PERM, 0, StoreError::Cause::noPermission},
        {SQLITE_AUTH, 0, StoreError::Cause::noPermission},
        {SQLITE_BUSY, 0, StoreError::Cause::inUse},
        {SQLITE_BUSY_SNAPSHOT, 0, StoreError::Cause::inUse},
        {SQLITE_LOCKED, 0, StoreError::Cause::inUse},
        {SQLITE_NOMEM, 0, StoreError::Cause::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sqlite3_errstr(c.code) + std::string(" / ") + std::strerror(c.systemError));
        EXPECT_EQ(StoreError::causeOf(c.code, c.systemError), c.cause);
    }
}

// The file may grow no further: the save fails as "disk full" and keeps its changes.
TEST(StoreErrorTest, ASaveThatCannotGrowTheFileSaysTheDiskIsFull) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    auto container = ModelContainer::open(file);
    auto& context = container->mainContext();
    context.insert(makeCategory("c", 0));
    context.save();
    // The notes alone come to 2000 times 200 bytes, about 400 kB, well past the limit of 65536
    // bytes set below.
    for (int i = 0; i < 2000; ++i)
        context.insert(noted(std::string(200, 'x'), i));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is what the store has to report as a
    // full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // special rights.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // first; a failed assertion in between would leave them in force for the rest of the program.
    const auto failure = context.trySave();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->isSaveFailure());
    EXPECT_EQ(failure->cause(), StoreError::Cause::diskFull);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_FALSE(context.trySave().has_value()); // with room again, the same changes go in
}

TEST(StoreErrorTest, ASaveBlockedByAnotherWriterSaysTheStoreIsInUse) {
    TempDir dir;
    const auto file = dir.path() / "store.sqlite";
    auto container = ModelContainer::open(file);
    SQLite::Database other(file.string(), SQLite::OPEN_READWRITE);
    // Takes the write lock straight away. WAL lets others read meanwhile but allows a single
    // writer, so the store's save has to wait and then give up.
    other.exec("BEGIN IMMEDIATE");
    container->mainContext().insert(makeCategory("c", 0));
    const auto failure = container->mainContext().trySave(); // after the busy timeout
    // Released before the checks, so that the second attempt below finds the store free and can
    // write the change that was kept.
    other.exec("ROLLBACK");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause(), StoreError::Cause::inUse);
    EXPECT_FALSE(container->mainContext().trySave().has_value());
}

TEST(StoreFileTest, DefaultLocationFollowsXdgDataHome) {
    // The values are copied into strings because a later setenv or unsetenv may invalidate the
    // pointers that getenv returned.
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;

    ::setenv("XDG_DATA_HOME", "/data/here", 1);
    EXPECT_EQ(ModelContainer::defaultLocation(), fs::path("/data/here/purslet/purslet.sqlite"));
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    // A relative XDG_DATA_HOME does not count, so the location falls back to .local/share under
    // HOME, the same as when the variable is not set at all.
    EXPECT_EQ(ModelContainer::defaultLocation(),
              fs::path("/home/someone/.local/share/purslet/purslet.sqlite"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ModelContainer::defaultLocation(),
              fs::path("/home/someone/.local/share/purslet/purslet.sqlite"));

    // The last step above left the variable unset, so it needs restoring only if it had a value
    // before. HOME was overwritten and has to be either restored or removed.
    if (data)
        ::setenv("XDG_DATA_HOME", data->c_str(), 1);
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
