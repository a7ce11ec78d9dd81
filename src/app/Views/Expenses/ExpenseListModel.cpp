/*
 * Keeps a month's expenses and planned occurrences as one list of rows, newest day first, with a
 * summary for each day found by the day's start in milliseconds. targetOf() works out the rows and
 * days a month should have, and reset(), replace() and update() bring the model there by a full
 * reset, by overwriting rows in place, or by single insertions and removals. The texts of a row
 * are made when first read and dropped when its record changes. Rows and summaries must agree
 * whenever a signal goes out, since views read back through data() at once.
 */
#include "Views/Expenses/ExpenseListModel.h"

#include "Analysis/ExpenseDays.h"
#include "Analysis/MonthExpenses.h"
#include "Localization/DateFormatting.h"
#include "Models/Money.h"
#include "Recurrence/DayNumber.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace purslet {

namespace {

// Whole milliseconds make an exact map key out of a floating-point time: 86400.0 seconds becomes
// 86400000. Dividing by 1000 gives the time back.
std::int64_t millisKey(Date dayStart) {
    return std::llround(dayStart.seconds * 1000.0);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The roles that depend on a row's own record. The day title and total are left out because
// takeDays() signals those.
const QVector<int>& valueRoles() {
    static const QVector<int> roles{ExpenseListModel::EmojiRole,      ExpenseListModel::NameRole,
                                    ExpenseListModel::NoteRole,       ExpenseListModel::AmountTextRole,
                                    ExpenseListModel::BadgeColorRole, ExpenseListModel::CentsRole};
    return roles;
}

} // namespace

ExpenseListModel::ExpenseListModel(QObject* parent) : QAbstractListModel(parent) {}

int ExpenseListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> ExpenseListModel::roleNames() const {
    QHash<int, QByteArray> names = ExpenseRowValues::roleNames();
    names.insert({{CentsRole, "cents"},
                  {DayKeyRole, "dayKey"},
                  {DayTitleRole, "dayTitle"},
                  {DayTotalRole, "dayTotal"},
                  {PlannedRole, "planned"}});
    return names;
}

// Fills the row's cache on first use, even through a const row. Whoever changes what a row shows
// must reset values, or the old texts stay.
const ExpenseRowValues& ExpenseListModel::valuesOf(const Row& row) const {
    if (!row.values) {
        if (row.planned)
            row.values = std::make_unique<const ExpenseRowValues>(ExpenseRowValues::of(
                row.planned->category, row.planned->occurrence.note, row.planned->occurrence.amountCents));
        else
            row.values = std::make_unique<const ExpenseRowValues>(ExpenseRowValues::of(*row.expense));
    }
    return *row.values;
}

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (ExpenseRowValues::isValueRole(role))
        return valuesOf(row).value(role);
    switch (role) {
    case ExpenseIdRole:
        // Planned rows have no record and answer 0.
        return row.expense ? qint64(row.expense->persistentModelID()) : qint64(0);
    case CentsRole:
        // targetOf() gives a row either an expense or a planned occurrence, so without the first
        // the second is there to read.
        return row.expense ? qint64(row.expense->cents()) : qint64(row.planned->occurrence.amountCents);
    case PlannedRole:
        return row.planned != nullptr;
    case DayKeyRole:
        return QString::number(row.dayKey);
    case DayTitleRole: {
        const auto day = m_days.find(row.dayKey);
        return day != m_days.end() ? day->second.title : QString();
    }
    case DayTotalRole: {
        const auto day = m_days.find(row.dayKey);
        // A day with planned rows only has no total to show, as nothing has been spent on it yet.
        return day != m_days.end() && day->second.expenseCount > 0 ? q(Money::display(day->second.totalCents))
                                                                     : QString();
    }
    default:
        return {};
    }
}

// What makes two rows the same across updates: the record's address for an expense, the rule and
// day for a planned one. Amount, note and category are left out, so an edited planned row keeps
// its place and only its values are renewed.
ExpenseListModel::RowKey ExpenseListModel::keyOf(const Row& row) {
    if (row.planned)
        return RowKey{nullptr, row.planned->occurrence.rule, civil::number(row.planned->occurrence.day)};
    return RowKey{row.expense.get(), 0, 0};
}

std::size_t ExpenseListModel::RowKeyHash::operator()(const RowKey& key) const noexcept {
    const std::size_t a = std::hash<const void*>{}(key.expense);
    // Planned rows all share the null address, so rule and day must tell them apart: rule 2 on day
    // 5 gives 2000011. Keys that still collide are separated by comparing them.
    const std::size_t b = std::hash<std::int64_t>{}(key.rule * 1'000'003 + key.day);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Merges the two lists into rows and day summaries without touching the model. The planned rows
// must come newest day first, because they are consumed by one cursor that only moves forward; out
// of order, they would land under the wrong position or miss their day's summary.
ExpenseListModel::Target ExpenseListModel::targetOf(std::span<const ExpenseRef> monthExpenses,
                                                    std::span<const PlannedRow> planned) {
    Target target;
    target.rows.reserve(monthExpenses.size() + planned.size());
    // A month has at most 31 days: the day start of each planned day is looked up once.
    std::unordered_map<civil::DayNumber, std::int64_t> dayKeys;
    std::vector<std::int64_t> plannedKeys;
    plannedKeys.reserve(planned.size());
    for (const PlannedRow& row : planned) {
        const civil::DayNumber number = civil::number(row.occurrence.day);
        auto found = dayKeys.find(number);
        if (found == dayKeys.end())
            found = dayKeys.emplace(number, millisKey(startOfDay(expenseDate(row.occurrence.day)))).first;
        plannedKeys.push_back(found->second);
    }
    // The cursor into planned, shared by the helpers below; each planned row is taken once.
    std::size_t next = 0;
    auto takePlanned = [&](std::int64_t key, DaySummary& summary) {
        for (; next < planned.size() && plannedKeys[next] == key; ++next) {
            target.rows.push_back(Row{nullptr, std::make_shared<const PlannedRow>(planned[next]), key, nullptr});
            // Only the row count grows. The expense count and the total stay as they are, since a
            // planned amount is not spent.
            ++summary.count;
        }
    };
    // Days holding planned rows only, newer than `key`.
    auto takePlannedDaysAfter = [&](std::optional<std::int64_t> key) {
        // Without a key, everything left is taken. Each round takes at least the row at the
        // cursor, so the loop ends.
        while (next < planned.size() && (!key || plannedKeys[next] > *key)) {
            const std::int64_t day = plannedKeys[next];
            DaySummary summary{q(purslet::dayTitle(Date(double(day) / 1000.0))), 0, 0, 0, int(target.rows.size())};
            takePlanned(day, summary);
            target.days.emplace(day, std::move(summary));
        }
    };
    // One day's expenses, newest first, and the planned rows of that day after them.
    auto takeDay = [&](Date dayStart, std::span<const ExpenseRef> items) {
        const std::int64_t key = millisKey(dayStart);
        // Newer planned days must go in before this day's first row is noted. With an expense on
        // the 10th and planned rows on the 12th and 10th, the order is the planned 12th, the
        // expense, then the planned 10th.
        takePlannedDaysAfter(key);
        DaySummary summary{q(purslet::dayTitle(dayStart)), purslet::totalCents(items), items.size(), items.size(),
                           int(target.rows.size())};
        for (const ExpenseRef& expense : items)
            target.rows.push_back(Row{expense, nullptr, key, nullptr});
        takePlanned(key, summary);
        target.days.emplace(key, std::move(summary));
    };
    const auto newerFirst = [](const ExpenseRef& a, const ExpenseRef& b) { return a->date() > b->date(); };
    // Expenses with equal times still count as sorted, because the comparison is strict.
    if (std::is_sorted(monthExpenses.begin(), monthExpenses.end(), newerFirst)) {
        // The month as the store keeps it, newest first: each day is a run of it, taken where it
        // lies instead of copied into a list of its own first.
        for (std::size_t i = 0; i < monthExpenses.size();) {
            const Date dayStart = startOfDay(monthExpenses[i]->date());
            std::size_t j = i + 1;
            // Going from newest to oldest, the day ends at the first expense earlier than its
            // start, so one day start is worked out per day and not per expense.
            while (j < monthExpenses.size() && monthExpenses[j]->date() >= dayStart)
                ++j;
            takeDay(dayStart, monthExpenses.subspan(i, j - i));
            i = j;
        }
    } else {
        for (const ExpenseDay& day : days(monthExpenses))
            takeDay(day.id, day.items);
    }
    // What remains is older than the last expense, or is the whole list in a month without
    // expenses.
    takePlannedDaysAfter(std::nullopt);
    return target;
}

void ExpenseListModel::reset(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned) {
    const int before = count();
    Target target = targetOf(monthExpenses, planned);
    // The target is complete before this point, so rows and days change together inside the reset
    // and no view sees one without the other. No dayChanged is sent from here.
    beginResetModel();
    m_rows = std::move(target.rows);
    m_days = std::move(target.days);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

// Reuses rows by position, whatever record they held. Going from 5 rows to 3 removes rows 3 and 4
// and rewrites 0 to 2; going from 3 to 5 rewrites 0 to 2 and inserts 3 and 4.
void ExpenseListModel::replace(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned) {
    Target target = targetOf(monthExpenses, planned);
    const std::size_t before = m_rows.size();
    const std::size_t after = target.rows.size();
    const std::size_t kept = std::min(before, after);
    // The rows past the new month's end go first, while the rows left still read their old days.
    if (after < before) {
        beginRemoveRows({}, int(after), int(before) - 1);
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(after), m_rows.end());
        endRemoveRows();
    }
    // The new days must be in place before the signals below, because views look up the day of
    // each row while handling them. The old days are kept for the comparison at the end.
    const std::map<std::int64_t, DaySummary> previousDays = std::exchange(m_days, std::move(target.days));
    std::move(target.rows.begin(), target.rows.begin() + std::ptrdiff_t(kept), m_rows.begin());
    // Every role of every kept row: its record, its values and its day are all another's now.
    if (kept > 0)
        emit dataChanged(index(0), index(int(kept) - 1));
    if (after > before) {
        beginInsertRows({}, int(before), int(after) - 1);
        // When the list grows, the move above took exactly the first `before` rows, so the rows
        // from there on are still intact.
        m_rows.insert(m_rows.end(), std::make_move_iterator(target.rows.begin() + std::ptrdiff_t(before)),
                      std::make_move_iterator(target.rows.end()));
        endInsertRows();
    }
    for (const std::int64_t key : changedDays(previousDays, m_days))
        emit dayChanged(QString::number(key));
    if (after != before)
        emit countChanged();
}

// Keeps every row found in both lists and signals only the differences: rows that left, rows that
// came, planned rows with new content, and last the days. The order matters, since each step
// relies on the indexes the one before it left behind.
void ExpenseListModel::update(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned) {
    Target target = targetOf(monthExpenses, planned);
    std::unordered_set<RowKey, RowKeyHash> incoming;
    incoming.reserve(target.rows.size());
    for (const Row& row : target.rows)
        incoming.insert(keyOf(row));

    std::size_t kept = 0;
    for (const Row& row : m_rows)
        kept += incoming.count(keyOf(row));
    // Rows to remove plus rows to insert. With 10 rows held, 9 wanted and 8 in both, that is 2 + 1
    // = 3.
    const std::size_t changes = (m_rows.size() - kept) + (target.rows.size() - kept);
    if (changes > maximumSingleChanges) {
        // Too many for single row changes (a restore hands over a month of other records): the
        // month is taken in place, as a month switch is, so the view keeps its delegates.
        replace(monthExpenses, planned);
        return;
    }
    const int before = count();

    // Rows that left, one run at a time from the end so earlier indexes stay valid.
    for (int r = count() - 1; r >= 0;) {
        if (incoming.count(keyOf(m_rows[std::size_t(r)]))) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 0 && !incoming.count(keyOf(m_rows[std::size_t(r)])))
            --r;
        // r has stopped just before the run. If rows 3 and 4 leave, last is 4 and r is 2, so 3 to
        // 4 are removed.
        beginRemoveRows({}, r + 1, last);
        m_rows.erase(m_rows.begin() + (r + 1), m_rows.begin() + (last + 1));
        endRemoveRows();
    }

    // Rows that came, at their places. The day summaries are taken first so a new row's header
    // reads its day the moment the row appears.
    std::unordered_set<RowKey, RowKeyHash> present;
    present.reserve(m_rows.size());
    for (const Row& row : m_rows)
        present.insert(keyOf(row));
    // The old summaries are needed twice: to restore the state before starting over, and to find
    // the changed days at the end.
    std::map<std::int64_t, DaySummary> previousDays = std::move(m_days);
    // A copy, because target.days itself is handed to takeDays() at the end.
    m_days = target.days;
    for (std::size_t i = 0; i < target.rows.size();) {
        if (i < m_rows.size() && keyOf(m_rows[i]) == keyOf(target.rows[i])) {
            ++i;
            continue;
        }
        if (present.count(keyOf(target.rows[i]))) {
            // A kept row moved: records never change their date, so this only follows a change
            // of time zone. Start over.
            m_days = std::move(previousDays);
            reset(monthExpenses, planned);
            return;
        }
        std::size_t j = i;
        while (j < target.rows.size() && !present.count(keyOf(target.rows[j])))
            ++j;
        // The run from i to j - 1 is new. Everything before i already matches the target, so i is
        // also the right place in the model.
        beginInsertRows({}, int(i), int(j) - 1);
        // Copies: the planned rows below are compared with the target's.
        std::vector<Row> came;
        came.reserve(j - i);
        for (std::size_t k = i; k < j; ++k)
            came.push_back(Row{target.rows[k].expense, target.rows[k].planned, target.rows[k].dayKey, nullptr});
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), std::make_move_iterator(came.begin()),
                      std::make_move_iterator(came.end()));
        endInsertRows();
        i = j;
    }

    // A kept planned row whose occurrence changed (its amount, note or category): new values.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        // Both lists now hold the same keys in the same order, so the same index gives the row's
        // counterpart, and a planned row meets a planned one.
        const Row& wanted = target.rows[r];
        if (!row.planned || (row.planned->occurrence == wanted.planned->occurrence &&
                             row.planned->category == wanted.planned->category))
            continue;
        row.planned = wanted.planned;
        row.values.reset();
        emit dataChanged(index(int(r)), index(int(r)), valueRoles());
    }

    // The old days go back in so that takeDays() can compare them with the new ones; with the new
    // days left in place it would find no change and send nothing.
    m_days = std::move(previousDays);
    takeDays(std::move(target.days));
    if (count() != before)
        emit countChanged();
}

// Lists the days that are new or whose summary differs, followed by those that are gone.
std::vector<std::int64_t> ExpenseListModel::changedDays(const std::map<std::int64_t, DaySummary>& before,
                                                       const std::map<std::int64_t, DaySummary>& after) {
    std::vector<std::int64_t> changed;
    for (const auto& [key, summary] : after) {
        const auto old = before.find(key);
        if (old == before.end() || !(old->second == summary))
            changed.push_back(key);
    }
    for (const auto& [key, summary] : before)
        if (!after.count(key))
            changed.push_back(key);
    return changed;
}

// The rows must already be in their final places, because firstRow and count of the new summaries
// are used as row indexes. A day with firstRow 4 and count 3 signals rows 4 to 6.
void ExpenseListModel::takeDays(std::map<std::int64_t, DaySummary> days) {
    const std::vector<std::int64_t> changed = changedDays(m_days, days);
    m_days = std::move(days);

    for (const std::int64_t key : changed) {
        const auto day = m_days.find(key);
        if (day != m_days.end() && day->second.count > 0) {
            const int first = day->second.firstRow;
            const int last = first + int(day->second.count) - 1;
            emit dataChanged(index(first), index(last), {DayTitleRole, DayTotalRole});
        }
        // Sent for a day that is gone as well, which has no rows left to signal.
        emit dayChanged(QString::number(key));
    }
}

// For records edited in place: the rows are found by address and their texts dropped. Day totals
// are not worked out again here; update() does that.
void ExpenseListModel::refresh(std::span<const ExpenseRef> changed) {
    if (changed.empty())
        return;
    std::unordered_set<const Expense*> wanted;
    for (const ExpenseRef& expense : changed)
        wanted.insert(expense.get());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (!wanted.count(m_rows[r].expense.get()))
            continue;
        // Dropped before the signal, so a view that reads at once gets newly built values.
        m_rows[r].values.reset();
        emit dataChanged(index(int(r)), index(int(r)), valueRoles());
    }
}

void ExpenseListModel::refreshAll() {
    if (m_rows.empty())
        return;
    // All caches are emptied before the single signal, and each row is built again only when it is
    // read.
    for (const Row& row : m_rows)
        row.values.reset();
    emit dataChanged(index(0), index(count() - 1), valueRoles());
}

// Works on a copy so that takeDays() can tell which titles really changed and signal only those
// days.
void ExpenseListModel::refreshTitles() {
    std::map<std::int64_t, DaySummary> days = m_days;
    for (auto& [key, summary] : days)
        summary.title = q(purslet::dayTitle(Date(double(key) / 1000.0)));
    takeDays(std::move(days));
}

ExpenseRef ExpenseListModel::expense(std::int64_t id) const {
    const int row = rowOf(id);
    return row >= 0 ? m_rows[std::size_t(row)].expense : nullptr;
}

// Null for a planned row as well as for a row out of range.
ExpenseRef ExpenseListModel::expenseAt(int row) const {
    return row >= 0 && row < count() ? m_rows[std::size_t(row)].expense : nullptr;
}

// The pointer belongs to the row and must not be kept past the next change of the model.
const ExpenseListModel::PlannedRow* ExpenseListModel::plannedAt(int row) const {
    return row >= 0 && row < count() ? m_rows[std::size_t(row)].planned.get() : nullptr;
}

// Searches row by row and skips planned rows, so the 0 they answer as their id finds none of them.
int ExpenseListModel::rowOf(std::int64_t id) const {
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].expense && m_rows[r].expense->persistentModelID() == id)
            return int(r);
    return -1;
}

QString ExpenseListModel::keyOf(Date dayStart) {
    return QString::number(millisKey(dayStart));
}

QString ExpenseListModel::dayTitle(const QString& key) const {
    const auto day = m_days.find(key.toLongLong());
    return day != m_days.end() ? day->second.title : QString();
}

QString ExpenseListModel::dayTotalText(const QString& key) const {
    const auto day = m_days.find(key.toLongLong());
    if (day != m_days.end() && day->second.expenseCount == 0)
        return {}; // planned rows only: they are not spent yet
    // A day that is not in the list reads as zero cents, unlike a day of planned rows only, which
    // reads empty.
    return q(Money::display(dayTotalCents(key)));
}

std::int64_t ExpenseListModel::dayTotalCents(const QString& key) const {
    const auto day = m_days.find(key.toLongLong());
    return day != m_days.end() ? day->second.totalCents : 0;
}

QStringList ExpenseListModel::dayKeys() const {
    QStringList keys;
    // The map runs from the earliest day to the latest, so walking it backwards gives the order of
    // the rows, newest first.
    for (auto it = m_days.rbegin(); it != m_days.rend(); ++it)
        keys << QString::number(it->first);
    return keys;
}

} // namespace purslet
