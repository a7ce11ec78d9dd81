#pragma once

#include <string>

namespace purslet {

// A new random UUID (version 4) in upper-case 8-4-4-4-12 form.
[[nodiscard]] std::string makeUUID();

} // namespace purslet
