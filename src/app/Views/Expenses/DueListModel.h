#pragma once

#include "Recurrence/Occurrences.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QString>

#include <vector>

namespace purslet {

class ModelContext;

// The "Due" list at the top of the expenses tab: the asking rules' occurrences up to today that
// wait for an answer, oldest first, each with the rule's note (else its category's name), its
// day and the rule's amount to start from.
class DueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the expenses screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role { RuleRole = Qt::UserRole + 1, DayRole, TitleRole, DateTextRole, AmountTextRole, AmountCentsRole };
    Q_ENUM(Role)

    explicit DueListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    // Shows these occurrences; category names are read from the context. Rows answered or come
    // due since the last call are taken out or put in where they are, so the list keeps its
    // other rows (and the row the keyboard is on) instead of being built again.
    void reset(const std::vector<Occurrence>& rows, const ModelContext* context);
    [[nodiscard]] const Occurrence* at(int row) const;

  signals:
    void countChanged();

  private:
    [[nodiscard]] QString titleOf(const Occurrence& row) const;

    std::vector<Occurrence> m_rows;
    // The names of the categories, for the rows without a note; each row's title is made only
    // when the list shows it (thousands of rows may wait).
    QHash<PersistentID, QString> m_categoryNames;
};

} // namespace purslet
