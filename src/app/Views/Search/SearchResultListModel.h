#pragma once

#include "Search/ExpenseSearch.h"
#include "Views/Components/ExpenseRowValues.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace purslet {

class ModelContext;

// The expenses a search found, newest first, as one flat list whose section key is the month
// (a ListView draws one section per month from `monthKey`; monthTitle(key) gives its header).
// Each row shows the category's badge and name, the note as stored (line breaks kept), the day
// and the amount; the values of a row are read from its live record when it is first shown, so
// a million hits cost no more than the rows on screen.
class SearchResultListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SearchViewModel")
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
        DateRole = ExpenseRowValues::firstOwnRole,
        DayTextRole,
        MonthKeyRole,
    };
    Q_ENUM(Role)

    // The longest part of a note a result shows, in code points.
    static constexpr qsizetype maximumNoteCodePoints = 500;

    explicit SearchResultListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_results.hits.size()); }

    // Shows these results; their rows read the records of `context` (null: none).
    void reset(const ModelContext* context, SearchResults results);
    // The header of a month section: its title as the month switcher shows it.
    Q_INVOKABLE QString monthTitle(const QString& key) const;
    // The month keys in list order (newest first).
    [[nodiscard]] QStringList monthKeys() const;
    [[nodiscard]] const SearchResults& results() const { return m_results; }

  signals:
    void countChanged();

  private:
    // A result's row: an expense row's values (its note in full lines) and its day's text.
    struct Values {
        ExpenseRowValues row;
        QString dayText;
    };
    [[nodiscard]] const Values& valuesOf(std::size_t row) const;
    [[nodiscard]] std::size_t monthOf(std::size_t row) const;

    const ModelContext* m_context = nullptr;
    SearchResults m_results;
    std::vector<QString> m_monthTitles;
    mutable std::vector<std::optional<Values>> m_values;
};

} // namespace purslet
