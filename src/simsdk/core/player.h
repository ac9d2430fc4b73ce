// A video player: what SDKCreatePlayer makes. Guarded by the simulator lock.
#ifndef QZSIM_CORE_PLAYER_H
#define QZSIM_CORE_PLAYER_H

#include "QZOpenSDK_C.h"

namespace qzsim {

struct Player {
    PLAYER_CALLBACK_CONTEXT callbacks{}; // called as given, from the player's lane
};

} // namespace qzsim

#endif
