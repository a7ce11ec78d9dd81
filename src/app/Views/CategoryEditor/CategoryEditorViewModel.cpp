/*
 * Holds the fields of a category form and writes them to the store together. load() takes effect
 * once, as soon as the component is complete and an environment is set, and fixes whether the form
 * edits or creates; after that the setters change the form's own copies. save() checks the budget
 * text first, then changes or inserts the category and stores it with its budget or alone. A
 * failed store keeps the form open with an alert, while success, cancelling and deletion end in
 * finished().
 */
#include "Views/CategoryEditor/CategoryEditorViewModel.h"

#include "Budgets/BudgetAmount.h"
#include "Views/Budgets/BudgetTexts.h"

#include "Localization/L10n.h"
#include "Localization/TextCompare.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Support/ColorHex.h"
#include "Views/Components/ShownText.h"

#include <algorithm>
#include <limits>

namespace purslet {

namespace {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The tab is a control character, not a space separator, so it needs its own test. U+00A0 counts
// as white space here, U+200B does not.
bool isWhiteSpace(QChar c) {
    return c == QChar(0x0009) || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Every trimmed character is in the Basic Multilingual Plane, so code units can be tested one
// by one: a surrogate is never trimmed.
template <class Predicate> QString trimmed(const QString& text, Predicate trims) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For " a b " begin stops at 1 and end at 4, giving "a b" with the inner space kept. If all
    // characters are trimmed, begin meets end, the second loop does not run and the result is
    // empty.
    while (begin < end && trims(text.at(begin)))
        ++begin;
    while (end > begin && trims(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

CategoryEditorViewModel::CategoryEditorViewModel(QObject* parent) : QObject(parent) {}

CategoryEditorViewModel::~CategoryEditorViewModel() = default;

void CategoryEditorViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    m_environment = environment;
    emit environmentChanged();
    // Covers an environment that arrives after componentComplete(); one set earlier is picked up
    // there.
    if (m_complete && !m_loaded)
        load();
}

void CategoryEditorViewModel::setCategoryId(qint64 id) {
    if (m_loaded || m_categoryId == id)
        return;
    m_categoryId = id;
    // This is also the notify signal of categoryId, so it is emitted here although load() has not
    // run yet.
    emit loaded();
}

void CategoryEditorViewModel::componentComplete() {
    m_complete = true;
    load();
}

ModelContext* CategoryEditorViewModel::context() const {
    return m_environment ? &m_environment->context() : nullptr;
}

void CategoryEditorViewModel::load() {
    ModelContext* store = context();
    if (m_loaded || !store)
        return;
    // Set before the signals below, so a handler that sets categoryId or calls load() again
    // changes nothing.
    m_loaded = true;
    if (m_categoryId != 0) {
        for (const CategoryRef& candidate : store->categories())
            if (candidate->persistentModelID() == m_categoryId)
                m_category = candidate;
    }
    if (m_category) {
        m_name = QString::fromStdString(m_category->displayName());
        m_emoji = QString::fromStdString(m_category->emoji());
        m_colorHex = QString::fromStdString(m_category->colorHex());
        if (const BudgetVersion* budget = m_environment->budgets()->book().current(
                BudgetKey::of(m_category->persistentModelID()), Clock::now()))
            m_budgetText = QString::fromStdString(BudgetTexts::editableAmount(*budget->amountCents));
    } else {
        m_name.clear();
        m_emoji = q(suggestedEmojis[0]);
        m_colorHex = q(Palette::colors[0]);
    }
    emit loaded();
    emit nameChanged();
    emit emojiChanged();
    emit colorHexChanged();
    emit budgetTextChanged();
}

void CategoryEditorViewModel::setBudgetText(const QString& text) {
    if (text == m_budgetText)
        return;
    m_budgetText = text;
    emit budgetTextChanged();
    // The refusal is cleared on the first edit, since it described the earlier text.
    if (!m_budgetProblem.isEmpty()) {
        m_budgetProblem.clear();
        emit budgetProblemChanged();
    }
}

QString CategoryEditorViewModel::title() const {
    return QString::fromStdString(L10n::t(isEditing() ? "Category" : "New category"));
}

// size() counts UTF-16 units, so a name of at most 40 units fits without the costlier character
// count. Thirty emoji of two units each have size 60, are then counted as 30 characters and pass
// uncut.
void CategoryEditorViewModel::setName(const QString& name) {
    // Text past the limit is not taken; the field is told, so it shows what the form holds. A
    // longer stored name is shown whole when the form opens and kept unless it is edited.
    const bool tooLong =
        name.size() > maximumNameLength && ShownText::characterCount(name) > maximumNameLength;
    const QString accepted = tooLong ? ShownText::firstCharacters(name, maximumNameLength) : name;
    // A 41st letter typed after a full name is cut back to the text already held. Nothing changes
    // in the form, yet the field still shows the extra letter until the signal makes it read the
    // name again.
    if (accepted == m_name) {
        if (tooLong)
            emit nameChanged();
        return;
    }
    m_name = accepted;
    emit nameChanged();
}

void CategoryEditorViewModel::setEmoji(const QString& emoji) {
    if (emoji == m_emoji)
        return;
    m_emoji = emoji;
    emit emojiChanged();
}

void CategoryEditorViewModel::setColorHex(const QString& colorHex) {
    if (colorHex == m_colorHex)
        return;
    m_colorHex = colorHex;
    emit colorHexChanged();
}

QString CategoryEditorViewModel::trimmedWhiteSpace(const QString& text) {
    return trimmed(text, isWhiteSpace);
}

QString CategoryEditorViewModel::trimmedWhiteSpaceAndLineBreaks(const QString& text) {
    return trimmed(text, [](QChar c) { return isWhiteSpace(c) || isLineBreak(c); });
}

bool CategoryEditorViewModel::canSave() const {
    return !trimmedWhiteSpace(m_name).isEmpty();
}

int CategoryEditorViewModel::selectedEmojiIndex() const {
    const std::string emoji = m_emoji.toStdString();
    for (std::size_t i = 0; i < suggestedEmojis.size(); ++i)
        if (canonicallyEqual(emoji, suggestedEmojis[i]))
            return int(i);
    return -1;
}

int CategoryEditorViewModel::selectedColorIndex() const {
    // Exact and case-sensitive: a lower-case text matches no swatch.
    for (std::size_t i = 0; i < Palette::colors.size(); ++i)
        if (m_colorHex == q(Palette::colors[i]))
            return int(i);
    return -1;
}

QStringList CategoryEditorViewModel::suggestedEmojiList() {
    QStringList list;
    for (std::string_view emoji : suggestedEmojis)
        list << q(emoji);
    return list;
}

QStringList CategoryEditorViewModel::paletteColorList() {
    QStringList list;
    for (std::string_view color : Palette::colors)
        list << q(color);
    return list;
}

std::int64_t CategoryEditorViewModel::nextSortOrder(const std::vector<CategoryRef>& categories) {
    // max_element would return end() for an empty list, which must not be dereferenced. Orders 3,
    // 7 and 5 give 8; gaps are not filled.
    if (categories.empty())
        return 1;
    const auto largest = std::max_element(
        categories.begin(), categories.end(),
        [](const CategoryRef& a, const CategoryRef& b) { return a->sortOrder() < b->sortOrder(); });
    const std::int64_t top = (*largest)->sortOrder();
    // Equal sort orders keep insertion order, so the largest value itself still puts the new
    // category last.
    return top == std::numeric_limits<std::int64_t>::max() ? top : top + 1;
}

void CategoryEditorViewModel::play(HapticKind kind) const {
    if (m_environment)
        m_environment->haptics()->play(kind);
}

bool CategoryEditorViewModel::saveChange() {
    // show() returns false when the save gave no error to show. The environment is used unchecked,
    // so callers must first make sure there is one, as save() and deleteCategory() do through
    // context().
    if (!m_error.show(m_environment->saveChange()))
        return true;
    emit errorChanged();
    return false;
}

// The caller leaves its category change pending in the context, and set() or remove() stores it
// along with the budget, so saveChange() is not called as well. Needs an environment.
bool CategoryEditorViewModel::saveChangeWithBudget(PersistentID category, std::optional<std::int64_t> budgetCents) {
    BudgetCenter& budgets = *m_environment->budgets();
    const BudgetKey key = BudgetKey::of(category);
    const BudgetVersion* budget = budgets.book().current(key, Clock::now());
    // The field sets the amount; the carry-over stays what the budget had.
    const auto failed = budgetCents ? budgets.set(key, *budgetCents, budget ? budget->carryOver : CarryOver::none)
                                    : budgets.remove(key);
    if (!failed)
        return true;
    // Drops the pending category change together with the budget. For a new category m_category is
    // still null, so another save() builds and inserts a fresh one.
    m_environment->context().rollback();
    play(HapticKind::error);
    m_error.show(QString::fromStdString(failed->description()));
    emit errorChanged();
    return false;
}

void CategoryEditorViewModel::setErrorShown(bool shown) {
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void CategoryEditorViewModel::chooseEmoji(const QString& emoji) {
    // Plays even when the tapped value is already chosen; setEmoji() then emits nothing.
    play(HapticKind::selection);
    setEmoji(emoji);
}

void CategoryEditorViewModel::chooseColor(const QString& colorHex) {
    play(HapticKind::selection);
    setColorHex(colorHex);
}

void CategoryEditorViewModel::cancel() {
    play(HapticKind::lightImpact);
    emit finished();
}

void CategoryEditorViewModel::save() {
    ModelContext* store = context();
    const QString trimmedName = trimmedWhiteSpaceAndLineBreaks(m_name);
    // Tested here with line breaks trimmed too, so save() does not depend on canSave() having been
    // asked.
    if (!store || trimmedName.isEmpty())
        return;
    const std::string name = trimmedName.toStdString();
    const std::string emoji = m_emoji.isEmpty() ? std::string(fallbackEmoji) : m_emoji.toStdString();
    const std::string colorHex = m_colorHex.toStdString();

    // The budget is checked before anything changes: a refused amount leaves the form as it is.
    const BudgetVersion* budget =
        m_category ? m_environment->budgets()->book().current(BudgetKey::of(m_category->persistentModelID()), Clock::now())
                   : nullptr;
    std::optional<std::int64_t> budgetCents;
    // A blank field means no budget and is not parsed, so it cannot be refused.
    if (!trimmedWhiteSpace(m_budgetText).isEmpty()) {
        const auto parsed = parseBudgetAmount(m_budgetText.toStdString());
        if (const auto* refusal = std::get_if<BudgetAmountError>(&parsed)) {
            m_budgetProblem = QString::fromStdString(L10n::t(budgetAmountErrorText(*refusal)));
            emit budgetProblemChanged();
            play(HapticKind::error);
            return;
        }
        budgetCents = std::get<std::int64_t>(parsed);
    }
    // With a current budget of 30000 cents, a typed 30000 is no change, 25000 is one, and an empty
    // field is one because the budget has to end. Without a current budget any accepted amount is
    // a change and an empty field is not.
    const bool budgetChanges = budgetCents ? !budget || budget->amountCents != budgetCents : budget != nullptr;

    CategoryRef saved = m_category;
    if (m_category) {
        // A category deleted while the form was open is not brought back.
        if (m_category->isLive()) {
            // Compared with displayName(), which load() put in the field, so an untouched name
            // keeps its localization key. A different name drops the key and is stored as typed,
            // without the trimmed ends.
            if (!canonicallyEqual(name, m_category->displayName())) {
                m_category->setLocalizationKey(std::nullopt);
                m_category->setName(name);
            }
            if (emoji != m_category->emoji())
                m_category->setEmoji(emoji);
            if (colorHex != m_category->colorHex())
                m_category->setColorHex(colorHex);
        }
    } else {
        auto category = std::make_shared<Category>(name, emoji, colorHex, nextSortOrder(store->categories()),
                                                   Clock::now(), std::nullopt);
        store->insert(category);
        saved = category;
    }
    // The budget path is taken for a changed budget of a live category. If the category was
    // deleted meanwhile, no budget is written for it; saveChange() still runs, and the form closes
    // if that works.
    const bool saveWorked = budgetChanges && saved->isLive()
                                ? saveChangeWithBudget(saved->persistentModelID(), budgetCents)
                                : saveChange();
    if (!saveWorked)
        return;
    play(HapticKind::success);
    emit finished();
}

void CategoryEditorViewModel::deleteCategory() {
    ModelContext* store = context();
    if (!store || !m_category)
        return;
    play(HapticKind::warning);
    // A category already deleted elsewhere is not removed twice; the save still runs and the form
    // closes as after a normal deletion.
    if (m_category->isLive())
        store->remove(m_category);
    if (!saveChange())
        return;
    emit finished();
}

} // namespace purslet
