#pragma once

#include <memory>

namespace purslet {

class ModelContext;
class ContextObserver;

// Keeps one observer registered with a context for as long as the handle lives. The handle
// unsubscribes in its destructor whatever else is still alive: if the context went first, there
// is nothing left to unsubscribe from and the handle knows it (it watches the context's
// lifetime token rather than holding a raw pointer it cannot check).
class ContextSubscription {
  public:
    ContextSubscription() = default;
    ContextSubscription(ModelContext& context, ContextObserver& observer);
    ~ContextSubscription() { reset(); }

    ContextSubscription(ContextSubscription&& other) noexcept;
    ContextSubscription& operator=(ContextSubscription&& other) noexcept;
    ContextSubscription(const ContextSubscription&) = delete;
    ContextSubscription& operator=(const ContextSubscription&) = delete;

    // Stops observing now (the destructor does the same).
    void reset() noexcept;
    // The observer is registered and the context still exists.
    [[nodiscard]] bool active() const { return m_observer && !m_lifetime.expired(); }

  private:
    std::weak_ptr<ModelContext*> m_lifetime; // points at the context while it lives
    ContextObserver* m_observer = nullptr;
};

} // namespace purslet
