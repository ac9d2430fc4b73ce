// Making and deleting players, and what a stop of the app context does to
// them: their streams and recordings end without events, since the workers
// that would deliver them end too.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_LIFECYCLE_H
#define QZSIM_CORE_PLAYERS_PLAYER_LIFECYCLE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "QZOpenSDK_C.h"
#include "core/players/player.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

void *create_player(const PLAYER_CALLBACK_CONTEXT &callbacks);

// 0, or IPC_EC_DEV_NOT_FOUND. Once it returns, no callback of the player
// runs any more (one it was called from finishes as the caller returns, and
// so does one whose wait for the caller would close a circle: see
// scheduler.h) and its recording is a closed file. A delete of a player
// whose delete still waits for its callback waits as well.
int32_t delete_player(void *handle);

// What players let go of without delivering. Closing a recording writes to
// its file, so it is done by abandon_all() after the simulator lock is
// released; dropping the rest waits for that too.
class PlayerLeftovers {
public:
    // Ends the player's stream and recording and empties its outbox.
    void take_locked(Player &player);
    void abandon_all();

private:
    std::vector<std::shared_ptr<Recording>> recordings_;
    std::deque<PlayerEvent> events_;
};

// At a stop of the app context.
void end_all_streams_locked(Simulator &sim, PlayerLeftovers &leftovers);

} // namespace orvane::sim

#endif
