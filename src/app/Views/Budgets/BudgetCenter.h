#pragma once

#include "Budgets/BudgetBook.h"
#include "Models/Expense.h"
#include "Store/ModelContext.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace purslet {

class HapticsPlayer;
class Scheduler;

// The app's budgets: the book of versions and sums, every save of the interface going through
// it (so a save that takes a budget past a threshold says so), and the one banner that tells it.
// Screens read the figures from the book and change budgets here; `changed` tells them a budget
// was set or removed (a change of expenses reaches them through the context, as always).
class BudgetCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the app")
    // The banner: "Food: 82% of this month's budget used", one line per budget, empty when none.
    Q_PROPERTY(QString warningText READ warningText NOTIFY warningChanged)

  public:
    // How long the banner stays when nobody answers it.
    static constexpr int warningMilliseconds = 6000;

    BudgetCenter(ModelContext& context, HapticsPlayer& haptics, Scheduler& scheduler, QObject* parent = nullptr);
    ~BudgetCenter() override;

    [[nodiscard]] BudgetBook& book() { return m_book; }
    [[nodiscard]] const BudgetBook& book() const { return m_book; }

    // Saves the context's pending changes with `alsoWrite`: the expenses inserted or edited give
    // their warnings (the banner shows them once the save succeeded) and the categories deleted
    // take their budgets with them, in the same transaction.
    [[nodiscard]] std::optional<StoreError> save(const StoreWrite& alsoWrite = {});
    // Sets a budget (amount in whole cents, more than zero) from this month on / ends it.
    [[nodiscard]] std::optional<StoreError> set(const BudgetKey& key, std::int64_t amountCents, CarryOver mode);
    [[nodiscard]] std::optional<StoreError> remove(const BudgetKey& key);
    // The stored budgets were replaced under the book (a restore into the open store): they are
    // read again and the screens told, since the context's own change went out before the read.
    void reload();
    // Expenses that were saved elsewhere (an import, the recurring catch-up): their warnings,
    // recorded as told, in one banner.
    void checkSaved(const std::vector<ExpenseRef>& expenses);
    void checkSaved(const std::vector<BudgetTouch>& touched);
    // Where expenses count: their months, and their categories that are stored already (a
    // category made with them has no budget yet).
    [[nodiscard]] static std::vector<BudgetTouch> touches(const std::vector<ExpenseRef>& expenses);

    [[nodiscard]] QString warningText() const { return m_warningText; }
    // The text of one warning in the language in force.
    [[nodiscard]] QString describe(const BudgetWarning& warning) const;
    // The banner went away (its close button, or its time ran out).
    Q_INVOKABLE void dismissWarning();

  signals:
    void changed();
    void warningChanged();

  private:
    void tell(const std::vector<BudgetWarning>& warnings);

    ModelContext& m_context;
    HapticsPlayer& m_haptics;
    Scheduler& m_scheduler;
    BudgetBook m_book;
    QString m_warningText;
    std::uint64_t m_warningGeneration = 0;
};

} // namespace purslet
