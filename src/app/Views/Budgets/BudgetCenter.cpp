/*
 * Sends saves and budget edits through the budget book and turns the warnings it returns into one
 * timed banner. A save first collects the pending changes as month and category pairs, passes them
 * to the book with the caller's extra write, and acts on the result only when there is no error.
 * Expenses that are stored already skip the collecting and join the same path at tell(). A
 * generation counter ties each banner to its own timer.
 */
#include "Views/Budgets/BudgetCenter.h"

#include "Localization/L10n.h"
#include "Views/Budgets/BudgetTexts.h"
#include "Platform/HapticsPlayer.h"
#include "Platform/Scheduler.h"
#include "Support/Clock.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

namespace purslet {

namespace {

// Gathers what the pending changes are before they are saved: the expenses they put into a
// month and the categories they take away.
class PendingCollector : public ContextObserver {
  public:
    std::vector<BudgetTouch> touched;
    std::vector<PersistentID> removedCategories;

    void contextDidChange(const ChangeSet& changes) override {
        for (const auto* list : {&changes.insertedExpenses, &changes.updatedExpenses}) {
            // touches() drops duplicates within one list only, so an inserted and an edited
            // expense of the same month and category leave two equal entries here.
            const std::vector<BudgetTouch> more = BudgetCenter::touches(*list);
            touched.insert(touched.end(), more.begin(), more.end());
        }
        for (const CategoryRef& category : changes.deletedCategories)
            removedCategories.push_back(category->persistentModelID());
    }
};

} // namespace

BudgetCenter::BudgetCenter(ModelContext& context, HapticsPlayer& haptics, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_context(context), m_haptics(haptics), m_scheduler(scheduler), m_book(context) {}

BudgetCenter::~BudgetCenter() = default;

std::optional<StoreError> BudgetCenter::save(const StoreWrite& alsoWrite) {
    PendingCollector pending;
    {
        // The collector listens only inside this block, so what the book's own save announces
        // below is not added to its lists.
        const ContextSubscription subscription = m_context.subscribe(pending);
        m_context.processPendingChanges();
    }
    const bool budgetsEnd = !pending.removedCategories.empty();
    BudgetBook::SaveResult result = m_book.save(pending.touched, pending.removedCategories, Clock::now(), alsoWrite);
    // Leaving here keeps the banner and the screens as they were: a failed save must not warn
    // about expenses that were not stored.
    if (result.error)
        return result.error;
    if (budgetsEnd)
        emit changed();
    tell(result.warnings);
    return std::nullopt;
}

std::optional<StoreError> BudgetCenter::set(const BudgetKey& key, std::int64_t amountCents, CarryOver mode) {
    auto error = m_book.set(key, amountCents, mode, Clock::now());
    if (!error)
        emit changed();
    return error;
}

std::optional<StoreError> BudgetCenter::remove(const BudgetKey& key) {
    auto error = m_book.remove(key, Clock::now());
    if (!error)
        emit changed();
    return error;
}

void BudgetCenter::reload() {
    // Read first, then signal, so a screen that answers changed() finds the new budgets in the
    // book.
    m_book.reload();
    emit changed();
}

std::vector<BudgetTouch> BudgetCenter::touches(const std::vector<ExpenseRef>& expenses) {
    // One entry per month and category: a change of many expenses (a category removed from
    // thousands) gives a handful of budgets to check.
    std::set<std::pair<MonthNumber, PersistentID>> seen;
    // Keeps the order of first appearance. Three expenses of one month, two in the category with
    // ID 7 and one without a category, give two entries: the month with 7 and the month alone.
    std::vector<BudgetTouch> touched;
    for (const ExpenseRef& expense : expenses) {
        if (!expense)
            continue;
        BudgetTouch entry{monthNumber(expense->date()), std::nullopt};
        if (const CategoryRef& category = expense->category(); category && category->persistentModelID() != 0)
            entry.category = category->persistentModelID();
        // 0 can stand for "no category" in the set because the ID 0 was kept out of entry.category
        // above.
        if (seen.emplace(entry.month, entry.category.value_or(0)).second)
            touched.push_back(entry);
    }
    return touched;
}

void BudgetCenter::checkSaved(const std::vector<ExpenseRef>& expenses) {
    checkSaved(touches(expenses));
}

void BudgetCenter::checkSaved(const std::vector<BudgetTouch>& touched) {
    if (touched.empty())
        return;
    // The expenses are saved already: this save writes only the warnings told.
    BudgetBook::SaveResult result = m_book.save(touched, {}, Clock::now());
    if (!result.error)
        tell(result.warnings);
}

QString BudgetCenter::describe(const BudgetWarning& warning) const {
    std::string name = L10n::t("Overall budget");
    if (warning.key.category) {
        const auto& categories = m_context.categories();
        const auto found = std::find_if(categories.begin(), categories.end(), [&](const CategoryRef& category) {
            return category->persistentModelID() == *warning.key.category;
        });
        if (found != categories.end())
            name = (*found)->displayName();
    }
    return QString::fromStdString(BudgetTexts::warningLine(name, warning.percent));
}

void BudgetCenter::tell(const std::vector<BudgetWarning>& warnings) {
    if (warnings.empty())
        return;
    QStringList lines;
    for (const BudgetWarning& warning : warnings)
        lines << describe(warning);
    // Replaces the lines of a banner that is still showing; they are not added to it.
    m_warningText = lines.join(QLatin1Char('\n'));
    m_haptics.warning();
    emit warningChanged();
    // Each timer remembers the generation it was started for. If a second banner replaces the
    // first after 4 seconds, the first timer fires at 6 seconds, sees 1 against 2 and does
    // nothing, so the second banner keeps its full time.
    const std::uint64_t generation = ++m_warningGeneration;
    m_scheduler.after(warningMilliseconds, this, [this, generation] {
        if (generation == m_warningGeneration)
            dismissWarning();
    });
}

void BudgetCenter::dismissWarning() {
    if (m_warningText.isEmpty())
        return;
    m_warningText.clear();
    // The timer of a banner closed early now carries an old generation and does nothing when it
    // fires.
    ++m_warningGeneration;
    emit warningChanged();
}

} // namespace purslet
