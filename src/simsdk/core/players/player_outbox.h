// Delivering a player's events. Whatever happens to a player (an export, its
// stream's clock, its camera going offline) queues events under the
// simulator lock; tasks on the player's lane deliver them one by one, in
// that order, each callback called with no lock held.
//
// A callback is called only while the player is still registered, checked
// under the lock just before it: SDKDeletePlayer unregisters first and then
// waits for the lane's running task (unless it runs inside it), so no
// callback of the player starts after the delete has returned.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_OUTBOX_H
#define QZSIM_CORE_PLAYERS_PLAYER_OUTBOX_H

#include "core/players/player.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

// A registered player and its handle, which is also its lane.
struct PlayerRef {
    void *handle;
    Player &player;
};

// Queues the event behind the running export (if any) and has it delivered.
void emit_locked(Simulator &sim, PlayerRef ref, PlayerEventData event);

// Queues the event for the task that is about to deliver (a frame tick).
void queue_locked(PlayerRef ref, PlayerEventData event);

// Delivers the player's queued events, up to the first whose export has not
// returned yet (that export's own task delivers from there).
void deliver_events(void *handle);

} // namespace orvane::sim

#endif
