#pragma once

#include <atomic>
#include <memory>

namespace purslet {

// Saves of the main context held back while another connection writes the store file (a
// restore, a bulk append): held by the job doing that write, from its start until its records
// are in the context or it has failed or been given up. Move-only; the destructor ends it.
//
// A job may end on any thread (its result dropped with the worker's future), so ending it is
// an atomic store the context reads at its next save: no path leaves the store refusing saves.
class StoreWriteLease {
  public:
    StoreWriteLease() = default;
    StoreWriteLease(StoreWriteLease&& other) noexcept = default;
    StoreWriteLease& operator=(StoreWriteLease&& other) noexcept;
    StoreWriteLease(const StoreWriteLease&) = delete;
    StoreWriteLease& operator=(const StoreWriteLease&) = delete;
    ~StoreWriteLease() { release(); }

    // True until released (or moved from).
    [[nodiscard]] bool held() const { return static_cast<bool>(m_flag); }
    // Saves reach the store again. Any thread; again: nothing.
    void release() noexcept;

  private:
    friend class ModelContext;
    explicit StoreWriteLease(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    // Shared with the context, so either may go first.
    std::shared_ptr<std::atomic<bool>> m_flag;
};

inline StoreWriteLease& StoreWriteLease::operator=(StoreWriteLease&& other) noexcept {
    if (this != &other) {
        release();
        m_flag = std::move(other.m_flag);
    }
    return *this;
}

inline void StoreWriteLease::release() noexcept {
    if (m_flag) {
        m_flag->store(false, std::memory_order_release);
        m_flag.reset();
    }
}

} // namespace purslet
