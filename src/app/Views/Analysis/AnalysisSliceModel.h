#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace purslet {

// The breakdown rows of the analysis screen: one per category slice, the largest first.
class AnalysisSliceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AnalysisViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        SliceIdRole = Qt::UserRole + 1,
        NameRole,
        EmojiRole,
        ColorRole,
        AmountCentsRole,
        AmountTextRole,
        ShareTextRole,
        HasBudgetRole,
        BudgetShareRole,
        BudgetTextRole,
        BudgetOverRole,
    };

    // What one row shows; `key` says which group it is across recomputations.
    struct Row {
        QString key;
        int sliceId = 0;
        QString name;
        QString emoji;
        QColor color;
        std::int64_t amountCents = 0;
        QString amountText;
        QString shareText;
        // The category's budget in the month, when it has one: spent as a share of what was
        // available (0 to 1), "X of Y", and whether it went over.
        bool hasBudget = false;
        double budgetShare = 0;
        QString budgetText;
        bool budgetOver = false;

        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }

    // Replaces the rows. When the same groups come in the same order only the changed rows
    // report a change; otherwise the model resets.
    void setRows(std::vector<Row> rows);

  signals:
    void countChanged();

  private:
    std::vector<Row> m_rows;
};

} // namespace purslet
