#include "Models/Expense.h"

// The one include that runs up a layer, on purpose: a record notifies the context that owns it
// (its setters record the last saved values and mark it changed there).
#include "Store/ModelContext.h"

#include <cmath>
#include <stdexcept>

namespace purslet {

// A loaded store is mostly expenses: keep one record inside a 96-byte heap block (88 bytes plus
// the allocator's header) on 64-bit targets.
static_assert(sizeof(void*) != 8 || sizeof(Expense) <= 88,
              "Expense grew; check the store's memory per record");

Expense::Expense(double amount, Date date, std::string_view note, CategoryRef category, Date createdAt)
    : m_amount(amount), m_date(date), m_note(note), m_category(std::move(category)), m_createdAt(createdAt) {
    const auto cents = centsFromAmount(amount);
    if (!cents)
        throw std::domain_error("amount has no whole-cent value");
    m_amountCents = *cents;
    m_hasAmountCents = true;
}

Expense::Expense(LegacyTag, double amount, std::optional<std::int64_t> amountCents, Date date,
                 std::string_view note, Date createdAt)
    : m_amount(amount), m_amountCents(amountCents.value_or(0)), m_date(date), m_note(note),
      m_createdAt(createdAt), m_hasAmountCents(amountCents.has_value()) {}

Expense::~Expense() = default;

std::int64_t Expense::cents() const {
    if (m_hasAmountCents)
        return m_amountCents;
    return centsFromAmount(m_amount).value_or(0);
}

void Expense::setAmount(double amount) {
    const auto cents = centsFromAmount(amount);
    if (!cents)
        throw std::domain_error("amount has no whole-cent value");
    if (amount == m_amount && std::signbit(amount) == std::signbit(m_amount) && amountCents() == cents)
        return;
    if (m_context)
        m_context->expenseWillChange(*this);
    m_amount = amount;
    m_amountCents = *cents;
    m_hasAmountCents = true;
}

void Expense::setDate(Date date) {
    if (date == m_date)
        return;
    if (!m_context) {
        m_date = date;
        return;
    }
    m_context->expenseWillChange(*this);
    m_context->moveExpense(*this, date);
}

void Expense::setNote(std::string note) {
    if (m_note == note)
        return;
    if (m_context)
        m_context->noteWillChange(*this);
    m_note = CompactString(note);
}

void Expense::setCategory(CategoryRef category) {
    if (category == m_category)
        return;
    if (m_context)
        m_context->changeCategory(*this, std::move(category));
    else
        m_category = std::move(category);
}

void Expense::setAmountCents(std::optional<std::int64_t> cents) {
    if (cents == amountCents())
        return;
    if (m_context)
        m_context->expenseWillChange(*this);
    m_amountCents = cents.value_or(0);
    m_hasAmountCents = cents.has_value();
    if (m_context && !m_hasAmountCents)
        m_context->noteWithoutCents(*this);
}

} // namespace purslet
