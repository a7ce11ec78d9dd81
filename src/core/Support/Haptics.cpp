#include "Support/Haptics.h"

#include "Support/UserSettings.h"

namespace purslet::Haptics {

bool isEnabled() {
    // An entry of another type reads as no entry, and no entry means on.
    return UserSettings::standard().boolean("hapticsEnabled").value_or(true);
}

} // namespace purslet::Haptics
