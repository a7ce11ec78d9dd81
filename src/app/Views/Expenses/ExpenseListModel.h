#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Models/Expense.h"
#include "Views/Components/ExpenseRowValues.h"
#include <cstdint>
#include <map>
#include <optional>

#include <span>
#include <vector>

namespace purslet {

// The rows of the shown month, newest first, as one flat list whose section key is the day
// (a ListView draws one section per day from `dayKey`). Day headers read their title and total
// through dayTitle()/dayTotalText() and refresh on dayChanged(key).
//
// Changes arrive as the month's new list: rows that left are removed and rows that came are
// inserted one run at a time, so a single add, delete or undo moves a single row; a reset happens
// only for a new month or a very large change.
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
    };
    Q_ENUM(Role)

    explicit ExpenseListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    // Replaces the whole list (another month).
    void reset(std::span<const ExpenseRef> monthExpenses);
    // Brings the list to the month's new content with row inserts and removals; falls back to a
    // reset when more than `maximumSingleChanges` rows differ or the order of kept rows changed.
    void update(std::span<const ExpenseRef> monthExpenses);
    // The shown values of these records changed (category edited or cleared, cents filled).
    void refresh(std::span<const ExpenseRef> changed);
    // Every row's shown values may have changed (a category changed).
    void refreshAll();
    // Looks the day titles up again ("Today" becomes "Yesterday" after midnight).
    void refreshTitles();

    [[nodiscard]] ExpenseRef expense(std::int64_t id) const;
    [[nodiscard]] ExpenseRef expenseAt(int row) const;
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
        ExpenseRef expense;
        std::int64_t dayKey = 0; // day start in milliseconds
        mutable std::optional<ExpenseRowValues> values;
    };
    struct DaySummary {
        QString title;
        std::int64_t totalCents = 0;
        std::size_t count = 0;
        int firstRow = 0;
        bool operator==(const DaySummary& other) const {
            return title == other.title && totalCents == other.totalCents && count == other.count;
        }
    };

    struct Target {
        std::vector<Row> rows;
        std::map<std::int64_t, DaySummary> days;
    };

    [[nodiscard]] const ExpenseRowValues& valuesOf(const Row& row) const;
    // The rows and day summaries the list should show for a month's expenses.
    [[nodiscard]] static Target targetOf(std::span<const ExpenseRef> monthExpenses);
    // Takes the new day summaries and tells the views about every day whose header changed.
    void takeDays(std::map<std::int64_t, DaySummary> days);

    std::vector<Row> m_rows;
    std::map<std::int64_t, DaySummary> m_days;
};

} // namespace purslet
