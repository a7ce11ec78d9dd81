#pragma once

#include "Models/Category.h"
#include "Support/Date.h"

#include <cstdint>
#include <string>

namespace purslet {

class Expense;

// An expense's values without the record, owning its note: the form an expense crosses to a
// worker in when the worker reads neither its euro value nor its creation time (a search
// change, the store an import is compared with). Taken on the interface thread, where the
// record lives; nothing in it refers back to the record or its context.
struct ExpenseCopy {
    PersistentID id = 0;
    Date date;
    std::int64_t cents = 0;
    PersistentID categoryID = 0; // 0: no category
    std::string note;

    [[nodiscard]] static ExpenseCopy of(const Expense& expense);
};

} // namespace purslet
