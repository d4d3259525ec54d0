/*
 * Turns the callbacks of a room client into short text lines that a test can compare between
 * clients. Nearly every callback formats its arguments and hands the text to `Add`, which appends
 * it under the mutex. Events, remote calls and stream data are also kept whole in their own
 * vectors, for checks that need more than text. The query methods take the same mutex and return
 * copies or a yes/no answer, so a test can poll them while reports still arrive.
 */
#pragma once

#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>
#include <net/room/Value.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sf_test {

/// Records every report of a room client as a line, in arrival order, for comparing what
/// clients saw. Thread-safe: reports may arrive on another thread than the test reads them.
class RoomRecorder final : public net::room::RoomCallbacks {
public:
    void OnConnectedToMaster() override { Add("connected"); }
    void OnDisconnected(net::room::DisconnectCause c) override {
        Add("disconnected " + std::string(net::room::DisconnectCauseName(c)));
    }
    void OnJoinedLobby() override { Add("joined lobby"); }
    void OnRoomListUpdate(const std::vector<net::room::RoomInfo>& rooms) override {
        // Just the count is kept: an update that changes a room but not the number of rooms gives
        // the same line again.
        Add("room list " + std::to_string(rooms.size()));
    }
    void OnCreatedRoom() override { Add("created"); }
    // The code goes into the line and the message is dropped, so comparisons do not depend on its
    // wording.
    void OnCreateRoomFailed(std::int16_t code, const std::string&) override { Add("create failed " + std::to_string(code)); }
    void OnJoinedRoom() override { Add("joined"); }
    void OnJoinRoomFailed(std::int16_t code, const std::string&) override { Add("join failed " + std::to_string(code)); }
    void OnJoinRandomFailed(std::int16_t code, const std::string&) override {
        Add("random join failed " + std::to_string(code));
    }
    void OnLeftRoom() override { Add("left"); }
    void OnPlayerEntered(const net::room::Player& p) override { Add("entered " + std::to_string(net::room::Number(p.actorNumber))); }
    void OnPlayerLeft(const net::room::Player& p) override { Add("player left " + std::to_string(net::room::Number(p.actorNumber))); }
    void OnMasterClientSwitched(const net::room::Player& p) override { Add("master " + std::to_string(net::room::Number(p.actorNumber))); }
    void OnRoomPropertiesUpdate(const net::room::Properties& changes) override {
        std::string line = "room props";
        // One line holds the whole change set, in the container's iteration order; an empty set
        // still leaves a bare "room props".
        for (const auto& [k, v] : changes) line += " " + k + "=" + net::room::Describe(v);
        Add(line);
    }
    void OnPlayerPropertiesUpdate(const net::room::Player& p, const net::room::Properties& changes) override {
        std::string line = "player props " + std::to_string(net::room::Number(p.actorNumber));
        for (const auto& [k, v] : changes) line += " " + k + "=" + net::room::Describe(v);
        Add(line);
    }
    void OnEvent(const net::room::EventData& e) override {
        Add("event " + std::to_string(e.code) + " from " + std::to_string(net::room::Number(e.sender)) + " " + net::room::Describe(e.payload));
        // Locked only after `Add` has returned: `Add` takes this same non-recursive mutex, so
        // holding it across that call would deadlock. The line can therefore be seen a moment
        // before the event is in `events`.
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    void OnRemoteCall(const net::room::RemoteCall& c) override {
        // View 7, sender 2 and method "Fire" give "call Fire on 7 from 2", then each argument
        // after a space.
        std::string line = "call " + c.method + " on " + std::to_string(net::room::Number(c.viewId)) + " from " + std::to_string(net::room::Number(c.sender));
        for (const auto& a : c.args) line += ' ' + net::room::Describe(a);
        Add(line);
        std::lock_guard lock(mutex);
        calls.push_back(c);
    }
    void OnInstantiate(const net::room::InstantiateData& d) override {
        Add("instantiate " + std::to_string(net::room::Number(d.viewId)) + " " + d.path + " owner " + std::to_string(net::room::Number(d.owner)));
    }
    void OnDestroy(net::room::ViewId view) override { Add("destroy " + std::to_string(net::room::Number(view))); }
    // Stream data leaves no text line, so it does not show in `Lines` or in comparisons built on
    // it; tests read `streams` instead.
    void OnStream(const net::room::StreamData& s) override {
        std::lock_guard lock(mutex);
        streams.push_back(s);
    }
    void OnOwnershipTransferred(net::room::ViewId view, net::room::ActorNumber before,
                                net::room::ActorNumber after) override {
        // View 12 passing from actor 1 to actor 2 reads "owner 12 1->2".
        Add("owner " + std::to_string(net::room::Number(view)) + " " + std::to_string(net::room::Number(before)) + "->" + std::to_string(net::room::Number(after)));
    }
    void OnLoadLevel(const std::string& level) override { Add("load " + level); }
    void OnRefused(net::room::Op op, const std::string& reason) override {
        Add("refused " + std::string(net::room::OpName(op)) + ": " + reason);
    }
    void OnNotCached(net::room::Op op, net::room::ViewId view, const std::string& method, std::uint8_t code) override {
        // A raised event is identified by its code, any other operation by its method and view.
        Add(op == net::room::Op::RaiseEvent ? "not cached event " + std::to_string(code)
                                            : "not cached " + method + " on " + std::to_string(net::room::Number(view)));
    }

    // Must not be called with `mutex` held. Callers build the text first, so the lock covers just
    // the append.
    void Add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    [[nodiscard]] std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // The whole line must match: "joined" does not find "joined lobby", while `HasPrefix` would.
    [[nodiscard]] bool Has(std::string_view line) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    [[nodiscard]] bool HasPrefix(std::string_view prefix) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines) {
            if (l.starts_with(prefix)) return true;
        }
        return false;
    }
    /// Events and calls only: what relay order decides.
    [[nodiscard]] std::vector<std::string> Relayed() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : lines) {
            // Matching at the start leaves out lines such as "not cached event 5".
            if (l.starts_with("event ") || l.starts_with("call ")) out.push_back(l);
        }
        return out;
    }
    /// Lines that start with `prefix`, in order.
    [[nodiscard]] std::vector<std::string> Starting(std::string_view prefix) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
    void Clear() {
        // One lock covers all four vectors, so no other holder of the mutex sees some emptied and
        // others not.
        std::lock_guard lock(mutex);
        lines.clear();
        events.clear();
        calls.clear();
        streams.clear();
    }

    // Code that reads the vectors directly must hold this while reports can arrive, and release it
    // before calling the methods above.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<net::room::EventData> events;
    std::vector<net::room::RemoteCall> calls;
    std::vector<net::room::StreamData> streams;
};

}  // namespace sf_test
