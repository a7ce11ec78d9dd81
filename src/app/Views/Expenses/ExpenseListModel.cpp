#include "Views/Expenses/ExpenseListModel.h"

#include "Analysis/ExpenseDays.h"
#include "Localization/DateFormatting.h"
#include "Models/Money.h"

#include <cmath>
#include <unordered_set>

namespace purslet {

namespace {

std::int64_t millisKey(Date dayStart) {
    return std::llround(dayStart.seconds * 1000.0);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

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
                  {DayTotalRole, "dayTotal"}});
    return names;
}

const ExpenseRowValues& ExpenseListModel::valuesOf(const Row& row) const {
    if (!row.values)
        row.values = ExpenseRowValues::of(*row.expense);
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
        return qint64(row.expense->persistentModelID());
    case CentsRole:
        return qint64(row.expense->cents());
    case DayKeyRole:
        return QString::number(row.dayKey);
    case DayTitleRole: {
        const auto day = m_days.find(row.dayKey);
        return day != m_days.end() ? day->second.title : QString();
    }
    case DayTotalRole: {
        const auto day = m_days.find(row.dayKey);
        return day != m_days.end() ? q(Money::display(day->second.totalCents)) : QString();
    }
    default:
        return {};
    }
}

ExpenseListModel::Target ExpenseListModel::targetOf(std::span<const ExpenseRef> monthExpenses) {
    Target target;
    target.rows.reserve(monthExpenses.size());
    for (const ExpenseDay& day : days(monthExpenses)) {
        const std::int64_t key = millisKey(day.id);
        DaySummary summary{q(purslet::dayTitle(day.id)), day.totalCents(), day.items.size(),
                           int(target.rows.size())};
        for (const ExpenseRef& expense : day.items)
            target.rows.push_back(Row{expense, key, std::nullopt});
        target.days.emplace(key, std::move(summary));
    }
    return target;
}

void ExpenseListModel::reset(std::span<const ExpenseRef> monthExpenses) {
    const int before = count();
    Target target = targetOf(monthExpenses);
    beginResetModel();
    m_rows = std::move(target.rows);
    m_days = std::move(target.days);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void ExpenseListModel::update(std::span<const ExpenseRef> monthExpenses) {
    Target target = targetOf(monthExpenses);
    std::unordered_set<const Expense*> incoming;
    incoming.reserve(target.rows.size());
    for (const Row& row : target.rows)
        incoming.insert(row.expense.get());

    std::size_t kept = 0;
    for (const Row& row : m_rows)
        kept += incoming.count(row.expense.get());
    const std::size_t changes = (m_rows.size() - kept) + (target.rows.size() - kept);
    if (changes > maximumSingleChanges) {
        reset(monthExpenses);
        return;
    }
    const int before = count();

    // Rows that left, one run at a time from the end so earlier indexes stay valid.
    for (int r = count() - 1; r >= 0;) {
        if (incoming.count(m_rows[std::size_t(r)].expense.get())) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 0 && !incoming.count(m_rows[std::size_t(r)].expense.get()))
            --r;
        beginRemoveRows({}, r + 1, last);
        m_rows.erase(m_rows.begin() + (r + 1), m_rows.begin() + (last + 1));
        endRemoveRows();
    }

    // Rows that came, at their places. The day summaries are taken first so a new row's header
    // reads its day the moment the row appears.
    std::unordered_set<const Expense*> present;
    present.reserve(m_rows.size());
    for (const Row& row : m_rows)
        present.insert(row.expense.get());
    std::map<std::int64_t, DaySummary> previousDays = std::move(m_days);
    m_days = target.days;
    for (std::size_t i = 0; i < target.rows.size();) {
        if (i < m_rows.size() && m_rows[i].expense == target.rows[i].expense) {
            ++i;
            continue;
        }
        if (present.count(target.rows[i].expense.get())) {
            // A kept row moved: records never change their date, so this only follows a change
            // of time zone. Start over.
            m_days = std::move(previousDays);
            reset(monthExpenses);
            return;
        }
        std::size_t j = i;
        while (j < target.rows.size() && !present.count(target.rows[j].expense.get()))
            ++j;
        beginInsertRows({}, int(i), int(j) - 1);
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), target.rows.begin() + std::ptrdiff_t(i),
                      target.rows.begin() + std::ptrdiff_t(j));
        endInsertRows();
        i = j;
    }

    m_days = std::move(previousDays);
    takeDays(std::move(target.days));
    if (count() != before)
        emit countChanged();
}

void ExpenseListModel::takeDays(std::map<std::int64_t, DaySummary> days) {
    std::vector<std::int64_t> changed;
    for (const auto& [key, summary] : days) {
        const auto old = m_days.find(key);
        if (old == m_days.end() || !(old->second == summary))
            changed.push_back(key);
    }
    for (const auto& [key, summary] : m_days)
        if (!days.count(key))
            changed.push_back(key);
    m_days = std::move(days);

    for (const std::int64_t key : changed) {
        const auto day = m_days.find(key);
        if (day != m_days.end() && day->second.count > 0) {
            const int first = day->second.firstRow;
            const int last = first + int(day->second.count) - 1;
            emit dataChanged(index(first), index(last), {DayTitleRole, DayTotalRole});
        }
        emit dayChanged(QString::number(key));
    }
}

void ExpenseListModel::refresh(std::span<const ExpenseRef> changed) {
    if (changed.empty())
        return;
    std::unordered_set<const Expense*> wanted;
    for (const ExpenseRef& expense : changed)
        wanted.insert(expense.get());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (!wanted.count(m_rows[r].expense.get()))
            continue;
        m_rows[r].values.reset();
        emit dataChanged(index(int(r)), index(int(r)), valueRoles());
    }
}

void ExpenseListModel::refreshAll() {
    if (m_rows.empty())
        return;
    for (const Row& row : m_rows)
        row.values.reset();
    emit dataChanged(index(0), index(count() - 1), valueRoles());
}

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

ExpenseRef ExpenseListModel::expenseAt(int row) const {
    return row >= 0 && row < count() ? m_rows[std::size_t(row)].expense : nullptr;
}

int ExpenseListModel::rowOf(std::int64_t id) const {
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].expense->persistentModelID() == id)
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
    return q(Money::display(dayTotalCents(key)));
}

std::int64_t ExpenseListModel::dayTotalCents(const QString& key) const {
    const auto day = m_days.find(key.toLongLong());
    return day != m_days.end() ? day->second.totalCents : 0;
}

QStringList ExpenseListModel::dayKeys() const {
    QStringList keys;
    for (auto it = m_days.rbegin(); it != m_days.rend(); ++it)
        keys << QString::number(it->first);
    return keys;
}

} // namespace purslet
