/*
 * Ties an observer's registration to a handle: construction adds it, reset removes it, and a move
 * passes that duty on.
 */
#include "Store/ContextSubscription.h"

#include "Store/ModelContext.h"

namespace purslet {

ContextSubscription::ContextSubscription(ModelContext& context, ContextObserver& observer)
    : m_lifetime(context.m_lifetime), m_observer(&observer) {
    context.addObserver(&observer);
}

ContextSubscription::ContextSubscription(ContextSubscription&& other) noexcept
    : m_lifetime(std::move(other.m_lifetime)), m_observer(other.m_observer) {
    other.m_observer = nullptr;
}

ContextSubscription& ContextSubscription::operator=(ContextSubscription&& other) noexcept {
    if (this != &other) {
        // Drops the registration held so far, which this handle could no longer remove once
        // overwritten.
        reset();
        m_lifetime = std::move(other.m_lifetime);
        m_observer = other.m_observer;
        other.m_observer = nullptr;
    }
    return *this;
}

void ContextSubscription::reset() noexcept {
    // Locking fails once the context is gone, leaving nothing to call.
    if (auto context = m_lifetime.lock(); context && m_observer)
        (*context)->removeObserver(m_observer);
    m_lifetime.reset();
    m_observer = nullptr;
}

} // namespace purslet
