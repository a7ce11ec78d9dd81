/*
 * Turns categories, expenses, budgets and recurring rules into a JSON backup document and brings
 * such a document back into a store, with the user-facing text for what can go wrong. On the way
 * out, makeFile works from live records and encode from a decoded file, both through
 * writeDocument. On the way in, parse reads the bytes and decode turns them into a BackupFile;
 * records() then makes unsaved objects from it. Two routes finish a restore: apply goes through
 * the context, writeReplacement through StoreReplacement. Both check budgets and rules first, and
 * build the budget plan and the ledger only once the new records have identities, inside the same
 * write.
 */
#include "Exchange/Backup.h"

#include "Analysis/ExpenseOrder.h"

#include "Exchange/BackupDocument.h"
#include "Exchange/ExchangeFiles.h"
#include "Exchange/InternetDate.h"
#include "Localization/L10n.h"
#include "Localization/TextCompare.h"
#include "Recurrence/RuleRepository.h"
#include "Store/BudgetRepository.h"
#include "Store/ModelContext.h"
#include "Store/SeedData.h"
#include "Support/AmountParser.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"
#include "Support/TemporaryFiles.h"
#include "Support/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <span>
#include <unordered_map>

namespace purslet {

// --- Errors ----------------------------------------------------------------------------------

std::string BackupError::description() const {
    switch (m_kind) {
    case Kind::unsupportedVersion:
        return L10n::format("This backup was created by a newer version of the app (format %lld).",
                            m_version);
    case Kind::invalidAmount:
        return L10n::t("The backup contains an invalid amount.");
    case Kind::empty:
        return L10n::t("The backup file has no categories and no expenses.");
    case Kind::amountOutOfRange:
        return L10n::t("The backup contains an amount that is too large.");
    case Kind::invalidDate:
        return L10n::t("The data contains a date that cannot be written to a backup.");
    case Kind::tooLarge:
        return L10n::t("There is too much data for one backup file: the app could not restore it, so "
                       "nothing was written.");
    case Kind::invalidBudget:
        return L10n::t("The backup contains an invalid budget.");
    // For this kind m_version holds the rule's place, not a format version. The rule's own
    // problem, when there is one, follows as a second sentence after a space.
    case Kind::invalidRecurringRule: {
        std::string text =
            L10n::format("The backup contains an invalid recurring rule (rule %lld).", m_version);
        if (m_problem) {
            text += ' ';
            text += purslet::description(*m_problem);
        }
        return text;
    }
    case Kind::invalidRecurringLink:
        return L10n::format(
            "The backup contains an expense from a recurring rule it does not hold (expense %lld).",
            m_version);
    }
    return {};
}

BackupDecodingError::BackupDecodingError(Kind kind, std::string member, std::string expected,
                                         std::size_t line, std::size_t column)
    : m_kind(kind), m_member(std::move(member)), m_expected(std::move(expected)), m_line(line),
      m_column(column) {}

namespace {

// A member path "expenses[3].amount" taken apart: the member's own name and where it sits.
struct MemberPlace {
    std::string name;     // "amount"; empty for an array element or the document itself
    std::string location; // "In expense 4." or empty
};

// Splits at the first '[' only. "expenses[3].amount" gives list "expenses", index 3, location "In
// expense 4." and name "amount"; "expenses[3]" gives the same location with an empty name; a path
// without a bracket is all name and has no location.
MemberPlace describePlace(const std::string& path) {
    MemberPlace place;
    const std::size_t bracket = path.find('[');
    if (bracket == std::string::npos) {
        place.name = path;
        return place;
    }
    const std::string list = path.substr(0, bracket);
    const std::size_t close = path.find(']', bracket);
    std::int64_t index = 0;
    // Reads the digits between the brackets. Paths count from 0 and the sentences from 1, hence
    // the index + 1 below.
    std::from_chars(path.data() + bracket + 1, path.data() + close, index);
    if (list == "categories")
        place.location = L10n::format("In category %lld.", index + 1);
    else if (list == "budgets")
        place.location = L10n::format("In budget %lld.", index + 1);
    else if (list == "recurringRules")
        place.location = L10n::format("In recurring rule %lld.", index + 1);
    else
        place.location = L10n::format("In expense %lld.", index + 1);
    // Skips "]." to reach the member's name. In "expenses[3]" the bracket closes at 10 and the
    // size is 11, so 12 <= 11 fails and the name stays empty, which description() takes as a whole
    // array element.
    if (close != std::string::npos && close + 2 <= path.size())
        place.name = path.substr(close + 2);
    return place;
}

// Puts the space between sentences only when there is text on both sides, so callers can pass an
// empty location or start from empty text without stray blanks.
void appendSentence(std::string& text, const std::string& sentence) {
    if (sentence.empty())
        return;
    if (!text.empty())
        text += ' ';
    text += sentence;
}

} // namespace

std::string BackupDecodingError::description() const {
    const MemberPlace place = describePlace(m_member);
    // A sentence about the member, then where it sits.
    const auto placed = [&place](std::string sentence) {
        // The sentence is the lambda's own copy, so it can be extended and returned. An empty
        // location, as for a top-level member, leaves it unchanged.
        appendSentence(sentence, place.location);
        return sentence;
    };
    std::string text;
    switch (m_kind) {
    case Kind::emptyFile:
        return L10n::t("The file is empty.");
    case Kind::tooLarge:
        return L10n::t("The backup is too large to read.");
    case Kind::tooDeep:
        return L10n::t("The file is nested too deeply to be a backup.");
    case Kind::notJSON:
        text = L10n::t("The file is not valid JSON.");
        if (m_line > 0) {
            appendSentence(text, L10n::format("Line %lld,", static_cast<std::int64_t>(m_line)));
            appendSentence(text, L10n::format("column %lld.", static_cast<std::int64_t>(m_column)));
        }
        return text;
    case Kind::missingMember:
        return placed(L10n::format("The required entry “%@” is missing.", place.name));
    case Kind::wrongType:
        // An empty member path stands for the document itself. A path with an empty name is an
        // array element, which has no name to quote and is found by its location alone.
        if (m_member.empty())
            text = L10n::t("The file does not contain a backup.");
        else
            text = place.name.empty() ? L10n::t("The entry has the wrong type.")
                                      : L10n::format("The entry “%@” has the wrong type.", place.name);
        // m_expected holds the untranslated words and is translated only here, when the text is
        // made. It goes in before placed() adds the location, so the location closes the message.
        if (!m_expected.empty())
            appendSentence(text, L10n::format("Expected %@.", L10n::t(m_expected)));
        return placed(std::move(text));
    case Kind::invalidDate:
        return placed(
            L10n::format("The entry “%@” is not a date in the form 2024-03-07T14:05:09Z.", place.name));
    case Kind::dateOutOfRange:
        return placed(L10n::format("The entry “%@” holds a date outside the years 0000 to 9999.", place.name));
    }
    return text;
}

// --- Writing ---------------------------------------------------------------------------------

namespace Backup {

// ASCII is already in NFC, which spares the normalizer for almost every name.
std::string nameKey(std::string_view name) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, pass the
    // comparison and skip normalization.
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(name) : nfc(name);
}

namespace {

// Exact, case-sensitive inverse of carryOverText. checkBudgets relies on the empty result to
// refuse unknown text, and budgetPlan dereferences the result after that check, so a new mode must
// be added to both functions.
std::optional<CarryOver> carryOverOf(std::string_view text) {
    if (text == "none")
        return CarryOver::none;
    if (text == "left")
        return CarryOver::left;
    if (text == "leftAndOverspent")
        return CarryOver::leftAndOverspent;
    return std::nullopt;
}

// CarryOver::none leaves the switch and shares the final return, so the function yields a valid
// string on every path.
const char* carryOverText(CarryOver mode) {
    switch (mode) {
    case CarryOver::left:
        return "left";
    case CarryOver::leftAndOverspent:
        return "leftAndOverspent";
    case CarryOver::none:
        break;
    }
    return "none";
}

// The largest monthly amount: the largest amount one expense may have.
constexpr std::int64_t kMaximumBudgetCents = maximumAmountCents;

// Refuses what would not make a budget version: see validate().
void checkBudgets(const BackupFile& file) {
    if (file.budgets.empty())
        return;
    // Names are compared by nameKey on both sides, so a budget may spell its category in another
    // canonically equivalent form than the category itself does.
    std::set<std::string> names;
    for (const auto& c : file.categories)
        names.insert(nameKey(c.name));
    // The overall budget has no category and is keyed by nullopt. It can therefore have a version
    // for the same month as a category's budget; only an equal pair of budget and month is a
    // duplicate.
    std::set<std::pair<std::optional<std::string>, MonthNumber>> seen;
    for (const auto& b : file.budgets) {
        const auto month = parseMonthText(b.firstMonth);
        // A missing amount is valid; one that is present must lie between 1 cent and the maximum,
        // both included.
        const bool amountValid = !b.amountCents || (*b.amountCents > 0 && *b.amountCents <= kMaximumBudgetCents);
        std::optional<std::string> category;
        if (b.category)
            category = nameKey(*b.category);
        // The order of the tests matters: *month is read only after !month has been ruled out. The
        // emplace comes last and both records and tests the pair, so a second entry for one
        // category and "2024-03" finds the pair taken and is refused.
        if (!month || !amountValid || !carryOverOf(b.carryOver) || (category && !names.contains(*category)) ||
            !seen.emplace(category, *month).second)
            throw BackupError(BackupError::Kind::invalidBudget);
    }
}

} // namespace

std::string encode(const BackupFile& file) {
    // An estimate from the record counts alone; unlike the one in makeFile, it does not add up the
    // lengths of the notes.
    const std::size_t expected =
        128 + file.categories.size() * kBytesPerCategory + file.expenses.size() * kBytesPerExpense;
    return writeDocument(
        expected, file.budgets, file.recurringRules, !file.categories.empty(), !file.expenses.empty(),
        file.exportedAt, file.version,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto& c : file.categories) {
                writeCategory(w, {c.name, c.emoji, c.colorHex, c.sortOrder, c.localizationKey, c.createdAt},
                              first);
                first = false;
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            for (const auto& e : file.expenses) {
                // The fields point into `e` rather than copying from it. Rule 0 stands for no
                // rule, which works because places in the file count from 1, and a day is passed
                // on only together with a rule.
                writeExpense(w,
                             {e.amount, e.date, e.note, e.category ? &*e.category : nullptr, e.createdAt,
                              e.recurringRule.value_or(0),
                              e.recurringRule && e.recurringDay ? std::string_view(*e.recurringDay)
                                                                : std::string_view()},
                             first);
                first = false;
            }
        });
}

void checkWritableSize(std::size_t bytes) {
    if (!fitsReader(bytes))
        throw BackupError(BackupError::Kind::tooLarge);
}

std::filesystem::path writeDocumentFile(const std::string& bytes) {
    // The size is checked before a location is chosen or anything is written, so a refused
    // document leaves no file.
    checkWritableSize(bytes.size());
    const std::filesystem::path location =
        newTemporaryFileLocation(ExchangeFiles::backupPrefix, ExchangeFiles::backupExtension);
    writeFileAtomically(location, bytes);
    return location;
}

std::filesystem::path makeFile(const std::vector<CategoryRef>& categories,
                               std::span<const ExpenseRef> expenses, const BudgetPlan& budgets,
                               std::span<const RecurrenceRule> rules, const OccurrenceLedger* ledger) {
    const Date exportedAt = Clock::now();

    // Borrowed pointers: the caller's `categories` keeps the records alive until the document is
    // made.
    std::vector<const Category*> sortedCategories;
    sortedCategories.reserve(categories.size());
    for (const auto& c : categories)
        sortedCategories.push_back(c.get());
    // A stable sort keeps categories with equal sortOrder in the caller's order, so the same input
    // gives the same sequence.
    std::stable_sort(sortedCategories.begin(), sortedCategories.end(),
                     [](const Category* a, const Category* b) { return a->sortOrder() < b->sortOrder(); });

    const std::vector<const Expense*> sortedExpenses = newestFirst(expenses);

    std::size_t expected = 128 + sortedCategories.size() * kBytesPerCategory;
    std::size_t noteBytes = 0;
    // Each expense counts as 160 bytes plus its note: notes of 10 and 40 bytes add 170 + 200 = 370
    // to `expected`, but only 50 to `noteBytes`. The second sum leaves out everything else, so
    // passing its check does not prove that the document fits; writeDocumentFile checks the real
    // size.
    for (const Expense* e : sortedExpenses) {
        expected += 160 + e->note().size();
        noteBytes += e->note().size();
    }
    // Notes are written whole: past the limit alone, the document is refused before it is made.
    checkWritableSize(noteBytes);

    // `origins` refers to either the caller's ledger or this empty one, without a copy, so
    // noLedger has to live as long as `origins` is used. With it, the code below needs no null
    // test.
    const OccurrenceLedger noLedger;
    const OccurrenceLedger& origins = ledger ? *ledger : noLedger;
    const std::vector<RecurringRuleEntry> ruleEntries = recurringEntries(rules, origins, categories);
    // The ids of the rules that go into this file. An expense whose rule is not among them is
    // written without a link, because a link to a rule the file does not hold makes checkRecurring
    // refuse the whole backup.
    std::set<RuleID> backedUp;
    for (const RecurrenceRule& rule : rules)
        backedUp.insert(rule.id);

    // The records go straight into the text: the DTOs they would become hold the same values.
    const std::string bytes = writeDocument(
        expected, budgetEntries(budgets, categories), ruleEntries, !sortedCategories.empty(),
        !sortedExpenses.empty(), exportedAt, 2,
        [&](DocumentWriter& w) {
            bool first = true;
            for (const Category* c : sortedCategories) {
                writeCategory(w,
                              {c->name(), c->emoji(), c->colorHex(), c->sortOrder(), c->localizationKey(),
                               c->createdAt()},
                              first);
                first = false;
            }
        },
        [&](DocumentWriter& w) {
            bool first = true;
            // One buffer for all expenses. fields.recurringDay points into it, so writeExpense
            // must be done with one expense before the next overwrites it. "2024-03-07" takes 11
            // of the 16 bytes, terminator included.
            char day[16];
            for (const Expense* e : sortedExpenses) {
                const Category* category = e->category().get();
                ExpenseFields fields{e->amount(), e->date(), e->note(),
                                     category ? &category->name() : nullptr, e->createdAt()};
                if (const LedgerEntry* origin = origins.findExpense(e->persistentModelID());
                    origin && backedUp.contains(origin->rule)) {
                    std::snprintf(day, sizeof day, "%04d-%02d-%02d", origin->day.year, origin->day.month,
                                  origin->day.day);
                    fields.recurringRule = origin->rule;
                    fields.recurringDay = day;
                }
                writeExpense(w, fields, first);
                first = false;
            }
        });

    return writeDocumentFile(bytes);
}

void validate(const BackupFile& file) {
    // Only newer formats are refused here; a file of version 1 goes through the same checks as one
    // of version 2.
    if (file.version > 2)
        throw BackupError(BackupError::Kind::unsupportedVersion, file.version);
    // One category or one expense is enough. Budgets or recurring rules alone do not count as
    // content.
    if (file.categories.empty() && file.expenses.empty())
        throw BackupError(BackupError::Kind::empty);
    // Amounts are checked in two full passes so that the kind of error does not depend on the
    // order of the expenses: with 1e300 first and -5 second, the file is refused as invalidAmount,
    // not as amountOutOfRange.
    for (const auto& e : file.expenses) {
        if (!std::isfinite(e.amount) || e.amount < 0)
            throw BackupError(BackupError::Kind::invalidAmount);
    }
    for (const auto& e : file.expenses) {
        if (!centsFromAmount(e.amount))
            throw BackupError(BackupError::Kind::amountOutOfRange);
    }
    checkBudgets(file);
    checkRecurring(file);
}

BackupFile parse(const std::filesystem::path& file) {
    std::error_code error;
    // With the error_code form a failed size query does not throw. The size test is then skipped,
    // and the read below reports what is wrong with the file.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && !fitsReader(size))
        throw BackupDecodingError(BackupDecodingError::Kind::tooLarge);
    std::string bytes;
    try {
        // The limit applies to the read as well, since the size may have been unavailable above or
        // the file may have grown since. That failure is turned into the same tooLarge error as
        // the early test; other file errors pass through unchanged.
        bytes = readWholeFile(file, maxFileSize);
    } catch (const FileError& failure) {
        if (failure.code() == std::errc::file_too_large)
            throw BackupDecodingError(BackupDecodingError::Kind::tooLarge);
        throw;
    }
    return decode(bytes);
}


Records records(const BackupFile& file, Date now) {
    // Refuse what cannot become a record before anything is made.
    for (const auto& e : file.expenses) {
        if (!centsFromAmount(e.amount))
            throw BackupError(BackupError::Kind::amountOutOfRange);
    }
    Records made;
    made.categories.reserve(file.categories.size());
    made.expenses.reserve(file.expenses.size());
    std::unordered_map<std::string, CategoryRef> byName;
    byName.reserve(file.categories.size());
    for (const auto& dto : file.categories) {
        // A key in the file wins. Only a category without one is looked up by name among the
        // defaults, and it stays without a key when the name is no alias.
        std::optional<std::string> key = dto.localizationKey;
        if (!key) {
            if (const auto alias = SeedData::alias(dto.name))
                key = std::string(*alias);
        }
        auto category = std::make_shared<Category>(dto.name, dto.emoji, dto.colorHex, dto.sortOrder,
                                                   dto.createdAt.value_or(now), std::move(key));
        made.categories.push_back(category);
        // Runs after the push_back because it moves the pointer away. When two categories share a
        // canonical name both are made, but the later one takes the map entry and so gets the
        // expenses; budgetPlan resolves such names the same way.
        byName[nameKey(dto.name)] = std::move(category);
    }

    // Expenses name their category; consecutive expenses mostly name the same one.
    const std::string* lastName = nullptr;
    // The result of the last lookup, kept with a pointer to the name inside `file`. For "Food",
    // "Food", "Rent" the map is searched twice, not three times. A name that was not found is
    // remembered too, as a null category, and an expense without a category leaves the pair as it
    // is.
    CategoryRef lastCategory;
    for (const auto& dto : file.expenses) {
        CategoryRef category;
        if (dto.category) {
            if (lastName && *lastName == *dto.category) {
                category = lastCategory;
            } else {
                const auto found = byName.find(nameKey(*dto.category));
                if (found != byName.end())
                    category = found->second;
                lastName = &*dto.category;
                lastCategory = category;
            }
        }
        made.expenses.push_back(
            makeExpense(dto.amount, dto.date, dto.note, std::move(category), dto.createdAt.value_or(now)));
    }
    return made;
}

void apply(const BackupFile& file, ModelContext& context, const std::vector<CategoryRef>& categories,
           std::span<const ExpenseRef> expenses, const StoreWrite& alsoWrite) {
    checkBudgets(file); // before anything is removed
    checkRecurring(file);
    // Made before the first removal, so an amount that cannot become cents ends the restore with
    // the context untouched.
    Records made = records(file, Clock::now());

    // The callers pass the context's own live lists; removing records changes them, so walk copies.
    const std::vector<ExpenseRef> oldExpenses(expenses.begin(), expenses.end());
    const std::vector<CategoryRef> oldCategories = categories;

    // Every removal and insert reaches the lists in one pass.
    const ModelContext::Batch batch(context);
    try {
        for (const auto& e : oldExpenses)
            context.remove(e);
        for (const auto& c : oldCategories)
            context.remove(c);
        for (const auto& category : made.categories)
            context.insert(category);
        for (const auto& expense : made.expenses)
            context.insert(expense);
        // The categories have their identities now; the budgets name them by those.
        const BudgetPlan budgets = budgetPlan(file, made.categories);
        const RestoredRecurring recurring =
            restoredRecurring(file, made.categories, linkedExpenses(file, made.expenses));
        // Budgets, rules and the caller's extra tables are written in the same save as the
        // records, so an exception from one of them undoes the whole restore.
        context.save([&](SQLite::Database& database) {
            BudgetRepository::replace(database, budgets);
            writeRecurring(database, recurring);
            if (alsoWrite)
                alsoWrite(database);
        });
    } catch (...) {
        // Needed for failures before the save as well: by then the context may already have lost
        // its old records and gained some of the new ones.
        context.rollback();
        throw;
    }
}

std::vector<BudgetEntry> budgetEntries(const BudgetPlan& plan, const std::vector<CategoryRef>& categories) {
    // Maps identities to names by pointer, without copying; the pointers hold while the categories
    // live and are not renamed. A name is copied only when it goes into an entry.
    std::unordered_map<PersistentID, const std::string*> names;
    for (const auto& c : categories)
        names.emplace(c->persistentModelID(), &c->name());
    std::vector<BudgetEntry> entries;
    for (const BudgetVersion& version : plan.versions()) {
        BudgetEntry entry;
        // A version without a category belongs to the overall budget and is always carried. One
        // whose category is not in the map is dropped, since checkBudgets would refuse a file that
        // names an unknown category.
        if (version.key.category) {
            const auto found = names.find(*version.key.category);
            if (found == names.end())
                continue;
            entry.category = *found->second;
        }
        entry.amountCents = version.amountCents;
        entry.carryOver = carryOverText(version.carryOver);
        entry.firstMonth = monthText(version.firstMonth);
        entries.push_back(std::move(entry));
    }
    return entries;
}

BudgetPlan budgetPlan(const BackupFile& file, const std::vector<CategoryRef>& made) {
    // Checked again because this can be called on its own. The dereferences of the month and the
    // carry-over below, and the lookup with ids.at, depend on it.
    checkBudgets(file);
    std::unordered_map<std::string, PersistentID> ids;
    // Pairs by position: made[i] must be the record of file.categories[i], as records() returns
    // them, and must have its identity by now. For a repeated name the last category wins, as it
    // does for expenses in records().
    for (std::size_t i = 0; i < file.categories.size() && i < made.size(); ++i)
        ids[nameKey(file.categories[i].name)] = made[i]->persistentModelID();
    BudgetPlan plan;
    for (const auto& b : file.budgets) {
        BudgetVersion version;
        // Without a category the version keeps its default key, which is the overall budget's.
        if (b.category)
            version.key = BudgetKey::of(ids.at(nameKey(*b.category)));
        version.firstMonth = *parseMonthText(b.firstMonth);
        version.amountCents = b.amountCents;
        version.carryOver = *carryOverOf(b.carryOver);
        plan.set(version);
    }
    return plan;
}

StoreReplacement::Written writeReplacement(const BackupFile& file, const StoreReplacement::Plan& plan,
                                           StoreWriteLease lease, Date now,
                                           const std::function<void(std::size_t)>& progress,
                                           const StoreWrite& alsoWrite) {
    // Held here: a file found wrong ends it before the error leaves.
    StoreWriteLease held = std::move(lease);
    checkBudgets(file); // before the store is touched
    checkRecurring(file);
    Records made = records(file, now);
    // The budgets and the rules name the new categories (and the ledger the new expenses) by
    // the identities the write gives them.
    const std::vector<CategoryRef> categories = made.categories;
    // Taken while made.expenses is still filled, because it is moved into the write below. Each
    // link holds its own reference to its expense, and the copy of the categories above serves the
    // same purpose.
    const std::vector<LinkedExpense> linked = linkedExpenses(file, made.expenses);
    // The plan and the ledger are built when the write calls this, not before, because they read
    // identities that the new records do not have yet. `file` and `alsoWrite` are captured by
    // reference, so this must not be kept beyond the call; the categories and the links are
    // copies.
    const StoreWrite writeBudgets = [&file, categories, linked, &alsoWrite](SQLite::Database& database) {
        BudgetRepository::replace(database, budgetPlan(file, categories));
        writeRecurring(database, restoredRecurring(file, categories, linked));
        if (alsoWrite)
            alsoWrite(database);
    };
    return StoreReplacement::write(plan, std::move(held), std::move(made.categories), std::move(made.expenses),
                                   progress, writeBudgets);
}

} // namespace Backup
} // namespace purslet
