#include "core/players/player_lifecycle.h"

#include <mutex>
#include <type_traits>
#include <utility>

namespace orvane::sim {

namespace {

// The recording an event would have fed, opened or closed.
struct RecordingOf {
    template <class Event> std::shared_ptr<Recording> operator()(const Event &event) const {
        if constexpr (std::is_same_v<Event, Notice> || std::is_same_v<Event, SnapshotEvent>) {
            return nullptr;
        } else {
            return event.recording;
        }
    }
};

} // namespace

void *create_player(const PLAYER_CALLBACK_CONTEXT &callbacks) {
    Simulator &sim = simulator();
    auto player = std::make_shared<Player>(callbacks);
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.players.add(std::move(player));
}

int32_t delete_player(void *handle) {
    Simulator &sim = simulator();
    PlayerLeftovers leftovers;
    std::shared_ptr<Player> player; // let go unlocked, after the lane is quiet
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        player = sim.players.take(handle);
        if (player) {
            leftovers.take_locked(*player);
            sim.scheduler.mark_retiring(handle);
        } else if (!sim.scheduler.is_retiring(handle)) {
            return IPC_EC_DEV_NOT_FOUND;
        }
    }
    // Unregistered first: from here on nothing posts to the lane, and a
    // running task calls no further callback. A second delete, made while
    // the first one's callback still runs, waits for it as well.
    if (player)
        sim.scheduler.cancel_lane(handle);
    sim.scheduler.wait_lane_idle(handle);
    leftovers.abandon_all();
    return player ? IPC_EC_OK : IPC_EC_DEV_NOT_FOUND;
}

void PlayerLeftovers::take_locked(Player &player) {
    if (player.recording)
        recordings_.push_back(std::move(player.recording));
    for (PlayerEvent &event : player.outbox) {
        if (std::shared_ptr<Recording> recording = std::visit(RecordingOf{}, event.what)) {
            recordings_.push_back(std::move(recording));
        }
        events_.push_back(std::move(event));
    }
    player.outbox.clear();
    player.stream.reset();
    ++player.tick_chain;
}

void PlayerLeftovers::abandon_all() {
    for (const std::shared_ptr<Recording> &recording : recordings_)
        recording->abandon();
}

void end_all_streams_locked(Simulator &sim, PlayerLeftovers &leftovers) {
    sim.players.for_each([&](void *, Player &player) { leftovers.take_locked(player); });
}

} // namespace orvane::sim
