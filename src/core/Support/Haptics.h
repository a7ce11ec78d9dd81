#pragma once

namespace purslet {

// The four kinds of touch feedback the app plays.
enum class HapticKind { selection, lightImpact, success, warning };

namespace Haptics {
// The "hapticsEnabled" setting, read at every call: a boolean entry, else true.
[[nodiscard]] bool isEnabled();
} // namespace Haptics

} // namespace purslet
