// A room client's timers (keep-alive, stream writes) and its regions: probing them, their round trips, the best region.
#include "room/RoomClientImpl.h"

namespace net::room {

// Opens one short-lived transport per region, all reporting to the connection's inbox under their
// own ids so that ProcessIncoming can route them to HandleProbe. The entry is stored before Open
// so the first report finds it. A region without a transport is skipped, and one deadline covers
// them all.
void RoomClient::Impl::StartProbes() {
    for (const std::string& region : options.regions) {
        std::shared_ptr<Transport> t = options.transports(region);
        if (!t) continue;
        const std::uint64_t id = nextProbe++;
        probes[id] = Probe{region, t, std::nullopt, false};
        t->Open(std::make_shared<InboxListener>(connection.Reports(), id));
    }
    probeDeadline = Now() + options.regionProbeTimeout;
}

// Takes a probe through hello, welcome, ping and pong. The ping waits for the welcome, which keeps
// connection and handshake time out of the measurement. The generation must be a key in probes,
// since at throws otherwise; ProcessIncoming checks that.
void RoomClient::Impl::HandleProbe(Incoming item) {
    Probe& probe = probes.at(item.generation);
    if (probe.done) return;
    if (item.kind == Incoming::Kind::Opened) {
        probe.transport->Send(ops::Write(HelloFor(probe.region)));
        return;
    }
    if (item.kind == Incoming::Kind::Closed) {
        probe.done = true;
        return;
    }
    std::optional<Frame> frame = ReadFrame(item.bytes, options.limits);
    if (!frame) return;
    if (frame->op == static_cast<std::uint16_t>(Op::Welcome)) {
        probe.transport->Send(ops::Write(ops::Ping{Seconds(Now())}));
    } else if (std::optional<ops::Pong> pong = ops::Decode<ops::Pong>(*frame)) {
        // A ping stamped 12.000 and answered at 12.045 gives 45 ms. A probe that ends without a
        // pong leaves rttMs empty, and FinishProbes passes over it.
        probe.rttMs = std::max(0.0, (Seconds(Now()) - pong->clientTime) * 1000.0);
        probe.done = true;
        probe.transport->Close();
    } else if (frame->op == static_cast<std::uint16_t>(Op::Rejected)) {
        probe.done = true;
    }
}

// Waits until each probe is done or the deadline passes, then connects to the region with the
// lowest time; on a tie the one met first wins. With eu at 42.4 ms and us at 95.6, met in that
// order, the summary is "eu;eu=42;us=96".
void RoomClient::Impl::FinishProbes(Time now) {
    if (probes.empty() || state != ClientState::Connecting) return;
    const bool allDone = std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p.second.done; });
    if (!allDone && now < *probeDeadline) return;
    const Probe* best = nullptr;
    std::string fields;
    for (const auto& [id, p] : probes) {
        if (p.transport) p.transport->Close();
        if (!p.rttMs) continue;
        fields += ";" + p.region + "=" + std::to_string(std::lround(*p.rttMs));
        if (best == nullptr || *p.rttMs < *best->rttMs) best = &p;
    }
    if (best == nullptr) {
        probes.clear();
        base::Log::Error(kLog, "no region answered");
        return Disconnected(DisconnectCause::ConnectFailed, "no region answered");
    }
    // best points into probes, so the region is copied before the map is cleared.
    region = best->region;
    probes.clear();
    bestRegionSummary = region + fields;
    if (options.storeBestRegion) options.storeBestRegion(bestRegionSummary);
    Say(base::LogLevel::Log, "best region " + bestRegionSummary);
    if (!OpenTransport(options.transports(region))) {
        return Disconnected(DisconnectCause::ConnectFailed, "no transport for region " + region);
    }
    connection.SetConnectDeadline(Now() + options.operationTimeout);
}

void RoomClient::Impl::RunTimers(Time now) {
    FinishProbes(now);
    // FinishProbes sets this deadline only after a region is chosen, so it is not applied while
    // probes are still running.
    if (connection.ConnectDeadlinePassed(now) && state == ClientState::Connecting && probes.empty()) {
        base::Log::Error(kLog, "no answer from the room service; giving up the connect");
        return Disconnected(DisconnectCause::ClientTimeout, "connect timed out");
    }
    if (offline || state == ClientState::Disconnected || state == ClientState::Connecting) return;
    if (connection.SilentLongerThan(now, options.serverTimeout)) {
        return Disconnected(DisconnectCause::ServerTimeout, "no frame from the relay");
    }
    if (connection.PingDue(now, options.pingInterval)) Queue(ops::Ping{Seconds(now)});
    if (pending && now >= pending->deadline) {
        Failed(pending->failure, static_cast<std::int16_t>(ReturnCode::TimedOut), "no answer from the relay");
    }
    // The state test keeps this from firing twice, as the state is no longer Leaving afterwards.
    if (leaveDeadline && now >= *leaveDeadline && state == ClientState::Leaving) {
        Say(base::LogLevel::Warning, "no answer to the leave; treating the room as left");
        ClearRoom();
        state = ClientState::ConnectedToMaster;
        Fire([](RoomCallbacks& t) { t.OnLeftRoom(); });
    }
}

void RoomClient::Impl::WriteStreams(Time now) {
    if (state != ClientState::Joined || offline || now < nextSerialize) return;
    // At a rate of 20 the next pass is due 50 ms from now. Counting from now, not from the last
    // due time, avoids a burst after a stall.
    nextSerialize = now + std::chrono::nanoseconds(std::chrono::seconds(1)) / options.serializationRate;
    if (!streamSource) return;
    // Ids are gathered first because streamSource may add or destroy views, which could break a
    // loop over the map. SendStream checks each view again.
    std::vector<ViewId> mine;
    for (const auto& [id, v] : views) {
        if (v.synchronization && Controls(v.owner)) mine.push_back(id);
    }
    for (ViewId id : mine) {
        std::optional<ObjectArray> values = streamSource(id);
        if (values) SendStream(id, std::move(*values));
    }
}

bool RoomClient::Impl::SendStream(ViewId viewId, ObjectArray values) {
    if (state != ClientState::Joined) return false;
    auto it = views.find(viewId);
    if (it == views.end() || !it->second.synchronization || !Controls(it->second.owner)) return false;
    if (disabledGroups.contains(it->second.group)) return false;
    if (offline) return true;  // nobody to read it
    Queue(ops::Stream{viewId, it->second.group, std::move(values), ServerTime()}, true);
    return true;
}

// Never runs backwards, even when OnPong lowers the offset: after returning 100.50, a computed
// 100.46 still yields 100.50 until the clock catches up. Offline, or before any offset is known,
// it follows the local clock.
double RoomClient::Impl::ServerTime() {
    const double now = Seconds(Now());
    const double t = hasOffset && !offline ? now + serverOffset : now;
    lastServerTime = std::max(lastServerTime, t);
    return lastServerTime;
}

bool RoomClient::Impl::CanStartRoomOp(std::string_view what) {
    if (state == ClientState::ConnectedToMaster || state == ClientState::JoinedLobby) return true;
    base::Log::Error(kLog, std::string(what) + " needs a connection outside a room (state " +
                               std::string(ClientStateName(state)) + "); not sent");
    return false;
}

bool RoomClient::Impl::InRoom(std::string_view what) {
    if (state == ClientState::Joined) return true;
    base::Log::Error(kLog, std::string(what) + " needs a room; not sent");
    return false;
}

// failure decides which callback Failed fires if RunTimers finds the deadline passed.
void RoomClient::Impl::StartJoin(Op failure) {
    state = ClientState::Joining;
    pending = Pending{failure, Now() + options.operationTimeout};
}

}  // namespace net::room
