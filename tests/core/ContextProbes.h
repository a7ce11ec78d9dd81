#pragma once

// What a context shows, for tests that compare two ways of reaching the same records (a worker's
// write adopted against the same change made in place).
#include "Store/ModelContext.h"

#include <sstream>
#include <string>

namespace purslet::testing_support {

// What the context lists, in list order, with identities, links and counts.
inline std::string listed(ModelContext& context) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& c : context.categories())
        out << c->persistentModelID() << '|' << c->name() << '|' << c->emoji() << '|' << c->colorHex() << '|'
            << c->sortOrder() << '|' << c->createdAt().seconds << '|' << c->localizationKey().value_or("-")
            << '|' << c->expenseCount() << '|' << (c->context() == &context) << c->isLive() << '\n';
    for (const auto& e : context.expenses())
        out << e->persistentModelID() << '|' << e->amount() << '|' << e->cents() << '|' << e->date().seconds
            << '|' << e->note() << '|' << e->createdAt().seconds << '|'
            << (e->category() ? e->category()->persistentModelID() : 0) << '|' << (e->context() == &context)
            << e->isLive() << '\n';
    return out.str();
}

// How often the context told its observers, and how many of those were resets.
struct ChangeCounter : ContextObserver {
    void contextDidChange(const ChangeSet& changes) override {
        ++notices;
        resets += changes.reset ? 1 : 0;
    }
    int notices = 0;
    int resets = 0;
};

} // namespace purslet::testing_support
