#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Models/Expense.h"
#include "Recurrence/Occurrences.h"
#include "Views/Components/ExpenseRowValues.h"
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <span>
#include <vector>

namespace purslet {

// The rows of the shown month, newest first, as one flat list whose section key is the day
// (a ListView draws one section per day from `dayKey`). Day headers read their title and total
// through dayTitle()/dayTotalText() and refresh on dayChanged(key).
//
// Beside the expenses it holds the month's planned rows: occurrences of recurring rules still to
// come, each on its day after that day's expenses. They are shown, never stored, and a day's
// total counts its expenses only (a day of planned rows alone has no total).
//
// Changes arrive as the month's new list: rows that left are removed and rows that came are
// inserted one run at a time, so a single add, delete or undo moves a single row; a reset happens
// only for a very large change. Another month is shown in place (replace()): the view keeps its
// row delegates and gives them the new month's values instead of building them again.
class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ExpensesViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    // The rows' shared roles (ExpenseRowValues), then this list's own.
    enum Role {
        ExpenseIdRole = ExpenseRowValues::ExpenseIdRole,
        EmojiRole = ExpenseRowValues::EmojiRole,
        NameRole = ExpenseRowValues::NameRole,
        NoteRole = ExpenseRowValues::NoteRole,
        AmountTextRole = ExpenseRowValues::AmountTextRole,
        BadgeColorRole = ExpenseRowValues::BadgeColorRole,
        CentsRole = ExpenseRowValues::firstOwnRole,
        DayKeyRole,
        DayTitleRole,
        DayTotalRole,
        // A planned occurrence, not an expense (its expenseId is 0).
        PlannedRole,
    };
    Q_ENUM(Role)

    // An occurrence still to come, with the category it shows (none when the rule has none).
    struct PlannedRow {
        Occurrence occurrence;
        CategoryRef category;
    };

    explicit ExpenseListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    // Replaces the whole list at once, as a model reset. `planned` is newest day first, as
    // planMonth gives it.
    void reset(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned = {});
    // Shows another month (or the same one read anew) in place: the rows both lists have change
    // their values, and the rows one has beyond the other are inserted or removed at the end. No
    // reset, so a view reuses its row and header delegates.
    void replace(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned = {});
    // Brings the list to the month's new content with row inserts and removals; past
    // `maximumSingleChanges` differing rows it replaces the rows in place, and it falls back to a
    // reset when the order of kept rows changed.
    // A planned row is the same row while its rule and day are; its values may change in place.
    void update(std::span<const ExpenseRef> monthExpenses, std::span<const PlannedRow> planned = {});
    // The shown values of these records changed (category edited or cleared, cents filled).
    void refresh(std::span<const ExpenseRef> changed);
    // Every row's shown values may have changed (a category changed).
    void refreshAll();
    // Looks the day titles up again ("Today" becomes "Yesterday" after midnight).
    void refreshTitles();

    [[nodiscard]] ExpenseRef expense(std::int64_t id) const;
    [[nodiscard]] ExpenseRef expenseAt(int row) const;
    // The planned occurrence of a row, null for an expense row.
    [[nodiscard]] const PlannedRow* plannedAt(int row) const;
    [[nodiscard]] int rowOf(std::int64_t id) const;

    // The section key of a day start, as the dayKey role gives it.
    [[nodiscard]] static QString keyOf(Date dayStart);
    // Header texts of a day by its key: the day title and the money text of its total.
    Q_INVOKABLE QString dayTitle(const QString& key) const;
    Q_INVOKABLE QString dayTotalText(const QString& key) const;
    [[nodiscard]] std::int64_t dayTotalCents(const QString& key) const;
    // The day keys in list order (newest first).
    [[nodiscard]] QStringList dayKeys() const;

    static constexpr std::size_t maximumSingleChanges = 256;

  signals:
    void countChanged();
    // The title or total of this day changed (or the day appeared or went away).
    void dayChanged(const QString& key);

  private:
    struct Row {
        ExpenseRef expense; // null for a planned row
        std::shared_ptr<const PlannedRow> planned;
        std::int64_t dayKey = 0; // day start in milliseconds
        // Made when a view first reads the row: a month holds thousands of rows and a view
        // shows a screenful, so the rest stay this one pointer wide.
        mutable std::unique_ptr<const ExpenseRowValues> values;
    };
    // What stays the same for a row across changes: its record, or its rule and day.
    struct RowKey {
        const Expense* expense = nullptr;
        RuleID rule = 0;
        std::int64_t day = 0;
        bool operator==(const RowKey&) const = default;
    };
    struct RowKeyHash {
        std::size_t operator()(const RowKey& key) const noexcept;
    };
    [[nodiscard]] static RowKey keyOf(const Row& row);
    struct DaySummary {
        QString title;
        std::int64_t totalCents = 0;
        std::size_t count = 0;        // rows, planned ones included
        std::size_t expenseCount = 0; // the rows that are expenses
        int firstRow = 0;
        bool operator==(const DaySummary& other) const {
            return title == other.title && totalCents == other.totalCents && count == other.count &&
                   expenseCount == other.expenseCount;
        }
    };

    struct Target {
        std::vector<Row> rows;
        std::map<std::int64_t, DaySummary> days;
    };

    [[nodiscard]] const ExpenseRowValues& valuesOf(const Row& row) const;
    // The rows and day summaries the list should show for a month's expenses and planned rows.
    [[nodiscard]] static Target targetOf(std::span<const ExpenseRef> monthExpenses,
                                         std::span<const PlannedRow> planned);
    // Takes the new day summaries and tells the views about every day whose header changed.
    void takeDays(std::map<std::int64_t, DaySummary> days);
    // The days whose header differs between two summaries (one that went away or came included).
    [[nodiscard]] static std::vector<std::int64_t> changedDays(const std::map<std::int64_t, DaySummary>& before,
                                                               const std::map<std::int64_t, DaySummary>& after);

    std::vector<Row> m_rows;
    std::map<std::int64_t, DaySummary> m_days;
};

} // namespace purslet
