#include "Platform/HapticsPlayer.h"

namespace purslet {

void HapticsPlayer::play(HapticKind kind) {
    if (!Haptics::isEnabled())
        return;
    // A phone build would fire the platform's feedback generator here.
    if (m_recorder)
        m_recorder(kind);
}

} // namespace purslet
