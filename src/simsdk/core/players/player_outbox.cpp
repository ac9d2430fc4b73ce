#include "core/players/player_outbox.h"

#include <mutex>

#include "core/calls/export_call.h"
#include "core/players/snapshot_file.h"

namespace orvane::sim {

namespace {

bool still_registered(void *handle) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return !sim.exiting.load() && sim.players.find(handle) != nullptr;
}

template <class Callback, class... Args> void call(void *handle, Callback callback, Args... args) {
    if (callback != nullptr && still_registered(handle))
        callback(handle, args...);
}

// One event's delivery, on the player's lane.
class Delivery {
public:
    Delivery(void *handle, Player &player) : handle_(handle), player_(player), callbacks_(player.callbacks) {}

    void operator()(const Notice &notice) const {
        switch (notice.kind) {
        case Notice::play_start:
            call(handle_, callbacks_.PlayStartCallback);
            break;
        case Notice::play_stop:
            call(handle_, callbacks_.PlayStopCallback, notice.value);
            break;
        case Notice::play_paused:
            call(handle_, callbacks_.PlayPausedCallback);
            break;
        case Notice::play_time:
            call(handle_, callbacks_.PlayTimeCallback, notice.value);
            break;
        case Notice::quality_changed:
            call(handle_, callbacks_.ChangeQualityCallback, notice.value);
            break;
        }
    }

    void operator()(const FrameEvent &frame) const {
        if (!still_registered(handle_))
            return; // spare the drawing
        std::vector<uint8_t> jpeg = frame_jpeg(frame.content);
        if (jpeg.empty())
            return;
        Recording::Appended appended;
        if (frame.recording)
            appended = frame.recording->append(jpeg);
        if (appended.ended)
            recording_ended(frame.recording, *appended.ended);
        call(handle_, callbacks_.ReceiveDataCallback, static_cast<const void *>(jpeg.data()),
             static_cast<int32_t>(jpeg.size()));
        if (appended.whole_seconds)
            call(handle_, callbacks_.RecordDurationCallback, *appended.whole_seconds);
        player_.last_frame = std::move(jpeg);
    }

    void operator()(const SnapshotEvent &snapshot) const {
        if (!still_registered(handle_))
            return; // a deleted player makes no file
        const bool written = !player_.last_frame.empty() && write_snapshot_file(snapshot.path, player_.last_frame);
        call(handle_, callbacks_.SnapshotCallback, written ? QZPLAYER_SNAPSHOT_OK : QZPLAYER_SNAPSHOT_FAIL,
             snapshot.path.c_str());
    }

    void operator()(const RecordOpenEvent &open) const {
        const std::optional<int32_t> code = open.recording->open();
        if (!code)
            return; // abandoned
        if (*code == QZPLAYER_RECORD_OK) {
            call(handle_, callbacks_.RecordStartCallback);
        } else {
            recording_ended(open.recording, *code);
        }
    }

    void operator()(const RecordCloseEvent &close) const {
        const std::optional<int32_t> code = close.recording->finish();
        if (code)
            call(handle_, callbacks_.RecordStopCallback, *code, close.recording->path().c_str());
    }

private:
    // A recording that failed on its own is no longer the player's.
    void recording_ended(const std::shared_ptr<Recording> &recording, int32_t code) const {
        {
            Simulator &sim = simulator();
            std::lock_guard<std::mutex> lock(sim.mutex);
            if (player_.recording == recording)
                player_.recording.reset();
        }
        call(handle_, callbacks_.RecordStopCallback, code, recording->path().c_str());
    }

    void *handle_;
    Player &player_;
    const PLAYER_CALLBACK_CONTEXT &callbacks_;
};

bool ready(const PlayerEvent &event) { return !event.gate || event.gate->is_open(); }

} // namespace

void queue_locked(PlayerRef ref, PlayerEventData event) {
    ref.player.outbox.push_back(PlayerEvent{std::move(event), nullptr});
}

void emit_locked(Simulator &sim, PlayerRef ref, PlayerEventData event) {
    std::shared_ptr<const ReleaseGate> gate = ExportCall::current_gate();
    ref.player.outbox.push_back(PlayerEvent{std::move(event), gate});
    void *handle = ref.handle;
    sim.scheduler.post(
        handle, Clock::now(), [handle] { deliver_events(handle); }, std::move(gate));
}

void deliver_events(void *handle) {
    Simulator &sim = simulator();
    for (;;) {
        // Declared before the lock, so that they are let go unlocked.
        std::shared_ptr<Player> player;
        PlayerEvent event;
        {
            std::lock_guard<std::mutex> lock(sim.mutex);
            player = sim.players.find(handle);
            if (!player || player->outbox.empty() || !ready(player->outbox.front()))
                return;
            event = std::move(player->outbox.front());
            player->outbox.pop_front();
        }
        std::visit(Delivery(handle, *player), event.what);
    }
}

} // namespace orvane::sim
