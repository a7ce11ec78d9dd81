/*
 * Turns the budget book and the category list into display rows and runs an editor for one budget
 * at a time. Store changes and the budget centre's signal lead to reload(), which rebuilds the
 * rows and announces them if they differ from the last ones. edit() copies a budget into the typed
 * fields, and save() or removeBudget() writes through the budget centre. Both hand the outcome to
 * finish(), which closes the editor or rolls back and leaves it open. Key 0 means the overall
 * budget, other keys are category identities.
 */
#include "Views/Budgets/BudgetsViewModel.h"

#include "Budgets/BudgetAmount.h"
#include "Localization/L10n.h"
#include "Support/Clock.h"
#include "Views/Budgets/BudgetTexts.h"

#include "Models/Money.h"

#include <QVariantMap>

#include <algorithm>

namespace purslet {

BudgetsViewModel::BudgetsViewModel(QObject* parent) : QObject(parent) {}

BudgetsViewModel::~BudgetsViewModel() = default;

void BudgetsViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    // Signals come from two senders, so both are disconnected by name. An environment destroyed in
    // the meantime reads as null through the QPointer and needs no disconnecting.
    if (m_environment) {
        disconnect(m_environment, nullptr, this, nullptr);
        disconnect(m_environment->budgets(), nullptr, this, nullptr);
    }
    m_subscription.reset();
    m_environment = environment;
    // The key belongs to the previous store and could match a different category in the new one,
    // so the editor closes.
    m_editing.reset();
    if (m_environment) {
        m_subscription = m_environment->context().subscribe(*this);
        connect(m_environment->budgets(), &BudgetCenter::changed, this, &BudgetsViewModel::reload);
        connect(m_environment, &AppEnvironment::storeLoadedChanged, this, &BudgetsViewModel::reload);
    }
    reload();
    emit environmentChanged();
    emit editorChanged();
}

void BudgetsViewModel::contextDidChange(const ChangeSet& changes) {
    // Changes that pass onlyLoaded() are skipped until the context is fully loaded;
    // storeLoadedChanged is connected to reload() as well.
    if (changes.onlyLoaded() && m_environment && !m_environment->context().isFullyLoaded())
        return;
    // The category being edited went (deleted elsewhere, a restore): its editor closes.
    if (m_editing && *m_editing != 0 && m_environment) {
        const auto& categories = m_environment->context().categories();
        const bool present = std::any_of(categories.begin(), categories.end(), [this](const CategoryRef& category) {
            return category->persistentModelID() == *m_editing;
        });
        if (!present) {
            m_editing.reset();
            emit editorChanged();
        }
    }
    reload();
}

BudgetKey BudgetsViewModel::keyOf(qint64 key) const {
    return key == 0 ? BudgetKey::overall() : BudgetKey::of(key);
}

// Also serves as the existence check for edit(): an unknown key gives an empty title. The space
// between emoji and name keeps a known category's title non-empty even when both are empty.
QString BudgetsViewModel::titleOf(qint64 key) const {
    if (key == 0 || !m_environment)
        return QString::fromStdString(L10n::t("Overall budget"));
    for (const CategoryRef& category : m_environment->context().categories()) {
        if (category->persistentModelID() == key)
            return QString::fromStdString(category->emoji() + " " + category->displayName());
    }
    return {};
}

void BudgetsViewModel::reload() {
    QVariantList rows;
    if (m_environment) {
        // Read once, so that all rows refer to the same day even if midnight passes during the
        // loop.
        const Date today = Clock::now();
        BudgetBook& book = m_environment->budgets()->book();
        auto row = [&](qint64 key, const QString& title, const QString& emoji) {
            QVariantMap map;
            const BudgetKey budget = keyOf(key);
            const BudgetVersion* version = book.current(budget, today);
            QString value = QString::fromStdString(L10n::t("None"));
            QString subtitle;
            if (version) {
                // Figures that are not ready give no carried amount, so the row falls back to the
                // version's plain amount. That dereference relies on current() returning versions
                // that have an amount.
                const BudgetMonthResult result = book.figures(budget, monthNumber(today), today);
                value = QString::fromStdString(result.status == BudgetMonthResult::Status::ready
                                                   ? BudgetTexts::amountWithCarried(result.figures)
                                                   : Money::display(*version->amountCents));
                subtitle = QString::fromStdString(BudgetTexts::carryOverName(version->carryOver));
            }
            map.insert(QStringLiteral("key"), key);
            map.insert(QStringLiteral("title"), title);
            map.insert(QStringLiteral("emoji"), emoji);
            map.insert(QStringLiteral("hasBudget"), version != nullptr);
            map.insert(QStringLiteral("value"), value);
            map.insert(QStringLiteral("subtitle"), subtitle);
            map.insert(QStringLiteral("accessibleName"),
                       subtitle.isEmpty() ? title + QStringLiteral(", ") + value
                                          : title + QStringLiteral(", ") + value + QStringLiteral(", ") + subtitle);
            rows.append(map);
        };
        row(0, QString::fromStdString(L10n::t("Overall budget")), QString());
        for (const CategoryRef& category : m_environment->context().categories())
            row(category->persistentModelID(), QString::fromStdString(category->displayName()),
                QString::fromStdString(category->emoji()));
    }
    // Several triggers can call this for one change; equal rows stop here, so views are not
    // refreshed for nothing.
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

QString BudgetsViewModel::editorTitle() const {
    return m_editing ? titleOf(*m_editing) : QString();
}

bool BudgetsViewModel::canRemove() const {
    return m_editing && m_environment && m_environment->budgets()->book().current(keyOf(*m_editing), Clock::now());
}

void BudgetsViewModel::setAmountText(const QString& text) {
    if (text == m_amountText)
        return;
    m_amountText = text;
    // A refusal belongs to the text that was refused, so it goes as soon as the text changes.
    setProblem({});
    emit amountTextChanged();
}

void BudgetsViewModel::setCarryOver(int mode) {
    // Keeps the number within the three modes that save() casts back to CarryOver: -1 becomes 0
    // and 7 becomes 2.
    mode = std::clamp(mode, 0, 2);
    if (mode == m_carryOver)
        return;
    m_carryOver = mode;
    emit carryOverChanged();
}

QStringList BudgetsViewModel::carryOverNames() {
    QStringList names;
    for (const CarryOver mode : {CarryOver::none, CarryOver::left, CarryOver::leftAndOverspent})
        names << QString::fromStdString(BudgetTexts::carryOverName(mode));
    return names;
}

void BudgetsViewModel::setProblem(const QString& problem) {
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void BudgetsViewModel::setErrorShown(bool shown) {
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void BudgetsViewModel::edit(qint64 key) {
    if (!m_environment || titleOf(key).isEmpty())
        return;
    const BudgetVersion* version = m_environment->budgets()->book().current(keyOf(key), Clock::now());
    // The fields are set before the first signal, so a handler that reads several properties sees
    // the new budget in all of them. Without a current budget the amount is empty and the mode 0.
    m_editing = key;
    m_amountText = version ? QString::fromStdString(BudgetTexts::editableAmount(*version->amountCents)) : QString();
    m_carryOver = version ? int(version->carryOver) : 0;
    m_problem.clear();
    m_environment->haptics()->lightImpact();
    emit amountTextChanged();
    emit carryOverChanged();
    emit problemChanged();
    emit editorChanged();
}

void BudgetsViewModel::cancelEdit() {
    if (!m_editing)
        return;
    m_editing.reset();
    setProblem({});
    emit editorChanged();
}

bool BudgetsViewModel::finish(const std::optional<StoreError>& error) {
    // The rollback drops the change that could not be saved. m_editing and the typed fields are
    // not reset here, so the user can try again.
    if (error) {
        m_environment->context().rollback();
        m_environment->haptics()->error();
        m_error.show(QString::fromStdString(error->description()));
        emit errorChanged();
        return false;
    }
    m_environment->haptics()->success();
    m_editing.reset();
    reload();
    emit editorChanged();
    return true;
}

bool BudgetsViewModel::save() {
    if (!m_editing || !m_environment)
        return false;
    const auto parsed = parseBudgetAmount(m_amountText.toStdString());
    // A refused amount has not reached the store, so this path needs no rollback.
    if (const auto* refusal = std::get_if<BudgetAmountError>(&parsed)) {
        setProblem(QString::fromStdString(L10n::t(budgetAmountErrorText(*refusal))));
        m_environment->haptics()->error();
        return false;
    }
    return finish(m_environment->budgets()->set(keyOf(*m_editing), std::get<std::int64_t>(parsed),
                                                static_cast<CarryOver>(m_carryOver)));
}

bool BudgetsViewModel::removeBudget() {
    if (!m_editing || !m_environment)
        return false;
    m_environment->haptics()->warning();
    return finish(m_environment->budgets()->remove(keyOf(*m_editing)));
}

} // namespace purslet
