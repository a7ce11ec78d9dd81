#pragma once

namespace purslet {

// The kinds of touch feedback the app plays; `error` tells that a change could not be saved.
enum class HapticKind { selection, lightImpact, success, warning, error };

namespace Haptics {
// The "hapticsEnabled" setting, read at every call: a boolean entry, else true.
[[nodiscard]] bool isEnabled();
} // namespace Haptics

} // namespace purslet
