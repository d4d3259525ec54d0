/*
 * Drives a client's connection to a relay and its rooms: public calls check the state, update the
 * shared Impl and queue an encoded operation, and repeated Service calls move everything along.
 * Operations pass through QueueBytes into an outbox stamped with due times, from which SendDue
 * hands them to the connection; offline they go straight through. Incoming reports are processed
 * on the executor when there is one, otherwise inside Service. Connect or SetOfflineMode has to
 * come first, then a create or join, before room calls are accepted. ClearRoom, Teardown and
 * Disconnected undo this in widening steps: the room, the whole connection, then the report to
 * callback targets.
 */
#include <net/room/RoomClient.h>

#include "room/RoomClientImpl.h"

namespace net::room {

std::string_view ClientStateName(ClientState state) noexcept {
    switch (state) {
        case ClientState::Disconnected: return "Disconnected";
        case ClientState::Connecting: return "Connecting";
        case ClientState::ConnectedToMaster: return "ConnectedToMaster";
        case ClientState::JoinedLobby: return "JoinedLobby";
        case ClientState::Joining: return "Joining";
        case ClientState::Joined: return "Joined";
        case ClientState::Leaving: return "Leaving";
    }
    // Reached when the value matches no enumerator, such as one cast from an integer. Leaving out
    // a default case lets compilers warn when a new state has no name here.
    return "Unknown";
}

void RoomClient::Impl::InstallWake() {
    if (!options.executor) return;
    // Holding a weak pointer keeps the wake function, which Impl's own connection stores, from
    // keeping Impl alive. A task that is still posted when the client goes away finds the lock
    // empty and does nothing.
    std::weak_ptr<Impl> weak = weak_from_this();
    std::shared_ptr<base::Executor> executor = options.executor;
    connection.Reports()->wake = [weak, executor]() {
        // The wake may come from a transport's thread, so it merely posts; the room state is then
        // touched where the executor runs its tasks.
        executor->Post([weak]() {
            if (auto self = weak.lock()) self->ProcessIncoming();
        });
    };
}

// Bytes queued while the connection is closed are dropped without a report. Offline traffic skips
// the outbox, so neither the simulated link nor the send rate delays it.
void RoomClient::Impl::QueueBytes(base::Bytes bytes, bool stream) {
    if (!connection.IsOpen()) return;
    if (offline) {
        connection.Send(std::move(bytes));
        return;
    }
    // Simulated loss is limited to stream updates, which are superseded by later ones. Other
    // operations are merely delayed, since losing a join or a leave would break the protocol.
    if (stream && SimulatedLoss(simulation.outgoing)) return;
    const SimulatedLink link = simulation.enabled ? simulation.outgoing : SimulatedLink{};
    Time due = Now() + link.lag;
    if (link.jitter.count() > 0) {
        due += std::chrono::milliseconds(std::uniform_int_distribution<long>(0, link.jitter.count())(random));
    }
    // Jitter must not reorder frames, and SendDue stops at the first one not yet due. With 50 ms
    // lag, a frame queued at 0 with jitter 30 is due at 80; one queued at 10 with jitter 5 would
    // be due at 65 and is raised to 80.
    due = std::max(due, lastOutgoingDue);
    lastOutgoingDue = due;
    outbox.push_back({due, std::move(bytes)});
}

// Sends from the front while frames are due, relying on the ascending due times QueueBytes keeps.
// The connection is checked on each turn because a send may close it; what is left then stays
// queued.
void RoomClient::Impl::SendDue(Time now) {
    while (!outbox.empty() && outbox.front().due <= now && connection.IsOpen()) {
        connection.Send(std::move(outbox.front().bytes));
        outbox.pop_front();
    }
}

// Forgets what belongs to one room. The nickname, the stored local properties, the disabled groups
// and the next view slot survive for the next room.
void RoomClient::Impl::ClearRoom() {
    room.reset();
    players.clear();
    localActor = ActorNumber{};
    master = ActorNumber{};
    views.clear();
    localViews.clear();
    reservedViews.clear();
    lastStreamTime.clear();
    // held frames stay: what follows a join or a leave in the queue must still be delivered
    loadingLevel = false;
    loadProgress = 1.0f;
    leaveDeadline.reset();
    pendingTransfers.clear();
}

// Drops the connection and everything that depends on it, without telling the callback targets;
// callers decide whether and when to report. It leaves the offline flag alone and keeps reports
// already waiting in `local`.
void RoomClient::Impl::Teardown() {
    connection.Close();
    outbox.clear();
    held.clear();
    ClearRoom();
    lobbyRooms.clear();
    roomList.clear();
    pending.reset();
    connection.ClearConnectDeadline();
    for (auto& [id, p] : probes) {
        if (p.transport) p.transport->Close();
    }
    probes.clear();
    state = ClientState::Disconnected;
    // The offset was measured against the server just left, so the next connection has to
    // establish its own.
    hasOffset = false;
}

void RoomClient::Impl::Disconnected(DisconnectCause cause, std::string_view detail) {
    // Offline mode ends without a log line or callback. For a real connection the callback fires
    // after the teardown, so a target that calls Connect from inside it already finds the state
    // Disconnected.
    const bool wasOffline = offline;
    Teardown();
    offline = false;
    if (wasOffline) return;
    Say(base::LogLevel::Log, "disconnected: " + std::string(DisconnectCauseName(cause)) +
                              (detail.empty() ? "" : " (" + std::string(detail) + ")"));
    Fire([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

bool RoomClient::Impl::OpenTransport(std::shared_ptr<Transport> t) { return connection.Open(std::move(t)); }

void RoomClient::Impl::SendHello() {
    Queue(HelloFor(region));
}

void RoomClient::Impl::BeginLevelLoad(const std::string& level) {
    // The flags are set before the callback because a target may finish loading inside it and call
    // SetLevelLoadProgress(1). Set afterwards, they would overwrite that and leave dispatch
    // paused.
    loadingLevel = true;
    loadProgress = 0.0f;
    Fire([&level](RoomCallbacks& t) { t.OnLoadLevel(level); });
}

Player RoomClient::Impl::PlayerFromRow(const Value& row) const {
    Player p;
    const ObjectArray* f = row.As<ObjectArray>();
    // A row holds number, nickname, user id, properties and the inactive flag, in that order. A
    // shorter or differently typed row gives a default player, and further columns are ignored.
    // The master and local flags are not in the row; MarkRoles derives them.
    if (f == nullptr || f->size() < 5) return p;
    p.actorNumber = ActorNumber{(*f)[0].Or<std::int32_t>(0)};
    p.nickname = (*f)[1].Or<std::string>({});
    p.userId = (*f)[2].Or<std::string>({});
    p.properties = ToProperties((*f)[3]);
    p.inactive = (*f)[4].Or<bool>(false);
    return p;
}

// Recomputes both flags for every player from `master` and `localActor`, so it has to run again
// after either of them or the player map changes.
void RoomClient::Impl::MarkRoles() {
    for (auto& [actor, p] : players) {
        p.isMaster = actor == master;
        p.isLocal = actor == localActor;
    }
}

// Gives callbacks a player to name even when the actor is not in the map; the stub carries just
// the number.
Player RoomClient::Impl::PlayerOrStub(ActorNumber actor) const {
    auto it = players.find(actor);
    if (it != players.end()) return it->second;
    Player p;
    p.actorNumber = actor;
    return p;
}

namespace {

Dictionary OptionsDictionary(const RoomOptions& o) {
    TextArray lobby(o.lobbyPropertyNames.begin(), o.lobbyPropertyNames.end());
    return Dictionary{
        {std::string(OptionKey::MaxPlayers), Value(o.maxPlayers)},
        {std::string(OptionKey::Visible), Value(o.visible)},
        {std::string(OptionKey::Open), Value(o.open)},
        {std::string(OptionKey::PublishUserIds), Value(o.publishUserIds)},
        {std::string(OptionKey::CleanupOnLeave), Value(o.cleanupOnLeave)},
        {std::string(OptionKey::EmptyRoomTtlMs), Value(o.emptyRoomTtlMs)},
        {std::string(OptionKey::PlayerTtlMs), Value(o.playerTtlMs)},
        {std::string(OptionKey::Properties), ToDictionary(o.customProperties)},
        {std::string(OptionKey::LobbyProperties), Value(std::move(lobby))},
    };
}

}  // namespace

RoomClient::RoomClient(RoomClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    // This can't move into Impl's constructor: weak_from_this yields an empty pointer until
    // make_shared has finished, and the wake would then do nothing.
    impl_->InstallWake();
}

RoomClient::~RoomClient() {
    {
        // The wake is removed under the inbox's mutex so that no transport reads it while it
        // changes. The inner scope gives the lock back before Teardown closes the connection.
        // Destruction fires no OnDisconnected.
        Inbox& inbox = *impl_->connection.Reports();
        std::lock_guard lock(inbox.mutex);  // transports may still be pushing from their threads
        inbox.wake = nullptr;
    }
    impl_->Teardown();
}

void RoomClient::AddCallbackTarget(const std::shared_ptr<RoomCallbacks>& target) { impl_->callbacks.Add(target); }

void RoomClient::RemoveCallbackTarget(const std::shared_ptr<RoomCallbacks>& target) {
    impl_->callbacks.Remove(target);
}

// True means that an attempt has begun, not that a connection exists. The region comes from the
// settings, else from a list of at most one, else from the remembered best if it is still listed,
// else from measuring them all.
bool RoomClient::Connect(const RoomSettings& settings) {
    Impl& d = *impl_;
    SF_FAIL_IF_V(d.offline, false, "Connect while offline mode is on; switch it off first");
    SF_FAIL_IF_V(d.state != ClientState::Disconnected, false, "Connect while connected or connecting; ignored");
    SF_FAIL_IF_V(!d.options.transports, false, "no transport factory; cannot connect");
    d.settings = settings;
    // A name given earlier through SetNickname wins over the one in the settings.
    if (d.nickname.empty()) d.nickname = settings.nickname;
    if (d.bestRegionSummary.empty() && d.options.loadBestRegion) d.bestRegionSummary = d.options.loadBestRegion();
    // The region is what stands before the first semicolon: "eu;rest" gives "eu". Without a
    // semicolon, find returns npos and substr takes the whole text.
    const std::string remembered = d.bestRegionSummary.substr(0, d.bestRegionSummary.find(';'));
    const auto& regions = d.options.regions;
    if (!settings.region.empty()) {
        d.region = settings.region;
    } else if (regions.size() <= 1) {
        d.region = regions.empty() ? std::string("eu") : regions.front();
    } else if (std::find(regions.begin(), regions.end(), remembered) != regions.end()) {
        d.region = remembered;
    } else {
        // measure every region first; the connect goes on once they have answered
        d.state = ClientState::Connecting;
        d.StartProbes();
        // No probes means that there is nothing to wait for, so the state goes back to
        // Disconnected and a later Connect is accepted.
        if (d.probes.empty()) {
            d.state = ClientState::Disconnected;
            base::Log::Error(kLog, "no transport for any region");
            return false;
        }
        return true;
    }
    // The state changes after the transport has opened, so a failure here leaves the client
    // Disconnected and free to try again.
    if (!d.OpenTransport(d.options.transports(d.region))) {
        base::Log::Error(kLog, "no transport for region " + d.region);
        return false;
    }
    d.state = ClientState::Connecting;
    d.connection.SetConnectDeadline(d.Now() + d.options.operationTimeout);
    return true;
}

void RoomClient::SetLogLevel(base::LogLevel level) noexcept { impl_->logLevel = level; }

base::LogLevel RoomClient::LogLevel() const noexcept { return impl_->logLevel; }

// In offline mode this leaves the room at most and the mode stays on; SetOfflineMode(false) ends
// it.
void RoomClient::Disconnect() {
    Impl& d = *impl_;
    if (d.offline) {
        if (d.state == ClientState::Joined) LeaveRoom();
        return;
    }
    if (d.state == ClientState::Disconnected) return;
    // The largest possible time makes every queued frame due, so a leave still held back by the
    // send rate or the simulated lag goes out before the connection closes.
    d.SendDue(std::chrono::nanoseconds::max());
    d.Teardown();
    // The report waits for the next Service, so targets are not called from inside Disconnect. The
    // job is stored in Impl itself, and a shared pointer in it would make Impl own itself until
    // the job ran.
    d.local.push_back([self = impl_.get()]() {
        self->Fire([](RoomCallbacks& t) { t.OnDisconnected(DisconnectCause::ClientLogic); });
    });
}

bool RoomClient::SetOfflineMode(bool on) {
    Impl& d = *impl_;
    if (on == d.offline) return true;
    if (!on) {
        // quietly: callers switch it off on their way to going online
        d.Teardown();
        d.offline = false;
        return true;
    }
    SF_FAIL_IF_V(d.state != ClientState::Disconnected, false, "offline mode needs a disconnect first; unchanged");
    // The flag has to be set before SendHello, because QueueBytes looks at it to send directly.
    // From here the usual operations run against the offline transport through the same connection
    // object.
    d.offline = true;
    d.region = "offline";
    d.OpenTransport(std::make_shared<OfflineTransport>(d.options.clock));
    d.state = ClientState::ConnectedToMaster;
    d.SendHello();
    return true;
}

bool RoomClient::OfflineMode() const noexcept { return impl_->offline; }
ClientState RoomClient::State() const noexcept { return impl_->state; }
// Joining and Leaving count as connected too, so this being true does not mean that a room
// operation can start.
bool RoomClient::IsConnected() const noexcept {
    return impl_->state != ClientState::Disconnected && impl_->state != ClientState::Connecting;
}
bool RoomClient::IsConnectedAndReady() const noexcept { return IsConnected(); }
bool RoomClient::InLobby() const noexcept { return impl_->state == ClientState::JoinedLobby; }
bool RoomClient::InRoom() const noexcept { return impl_->state == ClientState::Joined; }
bool RoomClient::IsMasterClient() const noexcept {
    // A zero actor number stands for none. Without the middle test, an unknown master and an
    // unknown local actor would compare equal and make this client the master.
    return InRoom() && impl_->master != ActorNumber{} && impl_->master == impl_->localActor;
}
std::string RoomClient::CurrentRegion() const { return impl_->region; }
std::string RoomClient::BestRegionSummary() const { return impl_->bestRegionSummary; }

void RoomClient::ForgetBestRegion() {
    // Both copies have to go: Connect calls loadBestRegion again when the summary in memory is
    // empty and would bring the stored one back.
    impl_->bestRegionSummary.clear();
    if (impl_->options.storeBestRegion) impl_->options.storeBestRegion({});
}
int RoomClient::RoundTripMs() const noexcept { return static_cast<int>(std::lround(impl_->rttMs)); }
int RoomClient::RoundTripVarianceMs() const noexcept { return static_cast<int>(std::lround(impl_->rttVarianceMs)); }
double RoomClient::ServerTime() { return impl_->ServerTime(); }

void RoomClient::SetNetworkSimulation(NetworkSimulation simulation) {
    // Negative lag or jitter becomes 0 and loss is held to 0 to 100 percent. QueueBytes relies on
    // this, as its random distribution needs an upper bound no lower than 0.
    for (SimulatedLink* link : {&simulation.incoming, &simulation.outgoing}) {
        link->lag = std::max(link->lag, std::chrono::milliseconds(0));
        link->jitter = std::max(link->jitter, std::chrono::milliseconds(0));
        link->lossPercent = std::clamp(link->lossPercent, 0, 100);
    }
    impl_->simulation = simulation;
    Inbox& inbox = *impl_->connection.Reports();
    // The incoming half is copied into the inbox under its mutex because transports push from
    // their own threads. The outgoing half is read on the owner's thread and needs no lock.
    // Switched off, the inbox gets a link without delay or loss.
    std::lock_guard lock(inbox.mutex);
    inbox.simulated = simulation.enabled ? simulation.incoming : SimulatedLink{};
}

const NetworkSimulation& RoomClient::GetNetworkSimulation() const noexcept { return impl_->simulation; }

// Skips the wait for the next send slot but not the simulated delay: frames whose due time lies
// ahead stay queued.
void RoomClient::FlushOutgoing() { impl_->SendDue(impl_->Now()); }

void RoomClient::Service() {
    Impl& d = *impl_;
    const Time now = d.Now();
    // The jobs are taken out first because a callback may call Disconnect or LoadRoomLevel, which
    // append to this vector while it would be iterated. Jobs added that way run in the next
    // Service.
    auto local = std::move(d.local);
    d.local.clear();
    for (auto& job : local) job();
    // Held frames arrived earlier than anything still in the inbox, so they are offered first to
    // keep the order of arrival.
    d.DeliverHeld();
    if (!d.options.executor) d.ProcessIncoming();
    d.RunTimers(now);
    d.WriteStreams(now);
    // Sending is spaced by the rate: 20 per second gives a slot every 50 ms. The next slot counts
    // from now rather than from the missed one, so a stall is not followed by a burst of catch-up
    // sends.
    if (now >= d.nextSend) {
        d.SendDue(now);
        d.nextSend = now + std::chrono::nanoseconds(std::chrono::seconds(1)) / d.options.sendRate;
    }
    // Comes last because the steps above may have started or ended a wait, and the awaited reply
    // should match the state they leave.
    d.NoteAwaited();
}

bool RoomClient::JoinLobby() {
    Impl& d = *impl_;
    if (d.state != ClientState::ConnectedToMaster) {
        base::Log::Error(kLog, "JoinLobby needs a connection outside a room; not sent");
        return false;
    }
    // The state is not changed here; the client counts as in the lobby once the state says
    // JoinedLobby.
    d.Queue(ops::JoinLobby{});
    return true;
}

bool RoomClient::LeaveLobby() {
    Impl& d = *impl_;
    if (d.state != ClientState::JoinedLobby) return false;
    d.Queue(ops::LeaveLobby{});
    return true;
}

const std::vector<RoomInfo>& RoomClient::RoomList() const noexcept { return impl_->roomList; }

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("CreateRoom")) return false;
    d.Queue(ops::CreateRoom{name, OptionsDictionary(options), joinSecret, d.LocalPropertiesForJoin(), d.nickname});
    // StartJoin is told which failure belongs to this request, so each kind of create or join
    // names its own. JoinOrCreateRoom shares JoinFailed with JoinRoom.
    d.StartJoin(Op::CreateFailed);
    return true;
}

bool RoomClient::JoinRoom(const std::string& name, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinRoom")) return false;
    d.Queue(ops::JoinRoom{name, joinSecret, d.LocalPropertiesForJoin(), d.nickname});
    d.StartJoin(Op::JoinFailed);
    return true;
}

bool RoomClient::JoinRandomRoom(const Properties& expected, std::int32_t expectedMaxPlayers) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinRandomRoom")) return false;
    d.Queue(ops::JoinRandomRoom{ToDictionaryEntries(expected), expectedMaxPlayers, d.LocalPropertiesForJoin(),
                                d.nickname});
    d.StartJoin(Op::RandomJoinFailed);
    return true;
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinOrCreateRoom")) return false;
    d.Queue(ops::JoinOrCreateRoom{name, OptionsDictionary(options), joinSecret, d.LocalPropertiesForJoin(),
                                  d.nickname});
    d.StartJoin(Op::JoinFailed);
    return true;
}

bool RoomClient::LeaveRoom(bool becomeInactive) {
    Impl& d = *impl_;
    if (!d.InRoom("LeaveRoom")) return false;
    d.Queue(ops::LeaveRoom{becomeInactive});
    // From here InRoom is false and calls that need a room are refused, though the room's data is
    // not cleared yet. The deadline bounds the wait for the relay's answer.
    d.state = ClientState::Leaving;
    d.leaveDeadline = d.Now() + d.options.operationTimeout;
    return true;
}

bool RoomClient::SetRoomOpen(bool open) {
    if (!impl_->InRoom("SetRoomOpen")) return false;
    // The flag left as nullopt is not part of the change, so setting one cannot overwrite the
    // other with an outdated value.
    impl_->Queue(ops::SetRoomFlags{open, std::nullopt});
    return true;
}

bool RoomClient::SetRoomVisible(bool visible) {
    if (!impl_->InRoom("SetRoomVisible")) return false;
    impl_->Queue(ops::SetRoomFlags{std::nullopt, visible});
    return true;
}

bool RoomClient::SetRoomProperties(const Properties& changes) {
    if (!impl_->InRoom("SetRoomProperties")) return false;
    // The local room state is not touched here; just the changed entries are sent.
    impl_->Queue(ops::SetRoomProperties{ToDictionaryEntries(changes)});
    return true;
}

bool RoomClient::SetLocalPlayerProperties(const Properties& changes) {
    Impl& d = *impl_;
    if (d.state == ClientState::Joined) {
        d.Queue(ops::SetPlayerProperties{ToDictionaryEntries(changes)});
        return true;
    }
    // A null value removes its key: applying {"team": null} to {"team": 1, "skin": 2} leaves
    // {"skin": 2}.
    ApplyChanges(d.localProperties, changes);  // they travel with the next create or join
    return true;
}

void RoomClient::SetNickname(const std::string& nickname) {
    Impl& d = *impl_;
    if (nickname.empty()) return;  // a nickname is never cleared
    d.nickname = nickname;
    // Before the connection stands there is nothing to send: HelloFor reads the stored nickname
    // when the greeting is built.
    if (d.IsConnectedState()) d.Queue(ops::SetNickname{nickname});
}

// The pointer leads into Impl and dangles once ClearRoom resets the room, so it must not be kept
// across Service or Disconnect.
const RoomState* RoomClient::CurrentRoom() const noexcept { return impl_->room ? &*impl_->room : nullptr; }

Player RoomClient::LocalPlayer() const {
    const Impl& d = *impl_;
    // Outside a room the result is built from the stored identity and properties, with a default
    // actor number.
    if (auto it = d.players.find(d.localActor); d.localActor != ActorNumber{} && it != d.players.end()) return it->second;
    Player p;
    p.nickname = d.nickname;
    p.userId = d.userId;
    p.properties = d.localProperties;
    p.isLocal = true;
    return p;
}

std::vector<Player> RoomClient::Players() const {
    std::vector<Player> out;
    for (const auto& [actor, p] : impl_->players) out.push_back(p);
    return out;  // the map keeps actor order
}

std::optional<Player> RoomClient::FindPlayer(ActorNumber actor) const {
    auto it = impl_->players.find(actor);
    if (it == impl_->players.end()) return std::nullopt;
    return it->second;
}

bool RoomClient::CloseConnection(ActorNumber actor) {
    // IsMasterClient is false outside a room, so this one test also covers the need to be in one.
    SF_FAIL_IF_V(!IsMasterClient(), false, "only the master client may kick; not sent");
    impl_->Queue(ops::Kick{actor});
    return true;
}

void RoomClient::SetAutoSceneSync(bool on) { impl_->autoSceneSync = on; }
bool RoomClient::AutoSceneSync() const noexcept { return impl_->autoSceneSync; }

bool RoomClient::LoadRoomLevel(const std::string& level) {
    Impl& d = *impl_;
    SF_FAIL_IF_V(!IsMasterClient(), false, "only the master client loads the room's level; ignored");
    SF_FAIL_IF_V(level.empty(), false, "LoadRoomLevel without a level; ignored");
    d.room->level = level;
    // Offline there is nobody else to tell.
    if (!d.offline) d.Queue(ops::LoadLevel{level});
    d.loadingLevel = true;
    d.loadProgress = 0.0f;
    // Dispatch is paused at once, but OnLoadLevel waits for the next Service so that it does not
    // run inside the caller. The level is captured by value because the job outlives the argument.
    d.local.push_back([self = impl_.get(), level]() {
        self->Fire([&level](RoomCallbacks& t) { t.OnLoadLevel(level); });
    });
    return true;
}

void RoomClient::SetLevelLoadProgress(float progress) {
    Impl& d = *impl_;
    d.loadProgress = std::clamp(progress, 0.0f, 1.0f);
    // Reaching 1 ends the loading pause; a lower value does not start one. A pause set by
    // SetDispatchPaused is separate and stays in force.
    if (d.loadProgress >= 1.0f) d.loadingLevel = false;
}

float RoomClient::LevelLoadProgress() const noexcept { return impl_->loadProgress; }
void RoomClient::SetDispatchPaused(bool paused) { impl_->manualPause = paused; }
bool RoomClient::DispatchPaused() const noexcept { return impl_->Paused(); }

// Finds a free id but does not register it; Instantiate or AddLocalView does that. The default id
// means failure, either outside a room or with every slot taken.
ViewId RoomClient::AllocateViewId() {
    Impl& d = *impl_;
    if (d.state != ClientState::Joined || Number(d.localActor) <= 0) return ViewId{};
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        const std::int32_t slot = d.nextViewSlot;
        // Slots run from 1 to kViewIdsPerActor - 1 and wrap, skipping 0, which marks no valid
        // view. If the constant were 1000, slot 5 would lead to 6 and 999 to 1, and actor 3 with
        // slot 7 would get id 3007. Moving on each time delays the reuse of a freed id.
        d.nextViewSlot = d.nextViewSlot % (kViewIdsPerActor - 1) + 1;
        const ViewId id{Number(d.localActor) * kViewIdsPerActor + slot};
        if (!d.views.contains(id)) return id;
    }
    base::Log::Error(kLog, "no free view id left for this player");
    return ViewId{};
}

ViewId RoomClient::AllocateViewId(ActorNumber actor) {
    Impl& d = *impl_;
    if (d.state != ClientState::Joined) {
        base::Log::Error(kLog, "a view id is reserved in a room only");
        return ViewId{};
    }
    if (actor == d.localActor) return AllocateViewId();
    if (!IsMasterClient()) {
        base::Log::Error(kLog, "only the master client reserves view ids for another player (asked for actor " +
                                   std::to_string(Number(actor)) + ")");
        return ViewId{};
    }
    if (!d.players.contains(actor) || Number(actor) <= 0) {
        base::Log::Error(kLog, "no player " + std::to_string(Number(actor)) + " in the room to reserve a view id for");
        return ViewId{};
    }
    // The master counts down from the top while the player's own allocation starts at 1 and
    // climbs, so the two meet late although neither asks the other.
    for (std::int32_t slot = kViewIdsPerActor - 1; slot > 0; --slot) {
        const ViewId id{Number(actor) * kViewIdsPerActor + slot};
        // The insert is both test and reservation: it fails for an id handed out earlier, even if
        // no view uses it yet. ClearRoom drops the reservations.
        if (!d.views.contains(id) && d.reservedViews.insert(id).second) return id;
    }
    base::Log::Error(kLog, "no free view id left for player " + std::to_string(Number(actor)));
    return ViewId{};
}

bool RoomClient::Instantiate(const InstantiateData& view, bool roomObject) {
    Impl& d = *impl_;
    if (!d.InRoom("Instantiate")) return false;
    SF_FAIL_IF_V(roomObject && !IsMasterClient(), false, "only the master client creates room objects; nothing created");
    SF_FAIL_IF_V(ViewRangeActor(view.viewId) != d.localActor || Number(view.viewId) % kViewIdsPerActor == 0, false,
                 "view id outside this player's range; nothing created");
    SF_FAIL_IF_V(d.views.contains(view.viewId), false, "view id in use; nothing created");
    SF_FAIL_IF_V(!view.data.IsNull() && !view.data.Is<ObjectArray>(), false,
                 "instantiation data is an object[] or null; nothing created");
    // A room object has the zero actor as owner, which Controls gives to whoever is master, so
    // control follows a master switch without touching the view.
    d.views[view.viewId] = ViewInfo{view.viewId, roomObject ? ActorNumber{} : d.localActor, d.localActor, view.group, true};
    std::optional<ObjectArray> data;
    // Null data stays an empty optional, while an empty array is sent as an array with no
    // elements.
    if (const ObjectArray* values = view.data.As<ObjectArray>()) data = *values;
    d.Queue(ops::Instantiate{view.viewId, view.path, view.position, view.rotation, view.group, std::move(data),
                             roomObject});
    return true;
}

bool RoomClient::Destroy(ViewId viewId) {
    Impl& d = *impl_;
    if (!d.InRoom("Destroy")) return false;
    // Has to precede the ownership test, since OwnedHere judges an unknown id by its number range
    // and could accept it.
    SF_FAIL_IF_V(!d.views.contains(viewId), false, "Destroy of an unknown view; ignored");
    SF_FAIL_IF_V(!d.OwnedHere(viewId), false, "only the view's controller destroys it; ignored");
    d.views.erase(viewId);
    d.Queue(ops::Destroy{viewId});
    return true;
}

bool RoomClient::TransferOwnership(ViewId viewId, ActorNumber actor) {
    Impl& d = *impl_;
    if (!d.InRoom("TransferOwnership")) return false;
    // Ownership does not change here. The ids wait in the order of the requests, and repeated
    // requests for one view are each kept.
    d.pendingTransfers.push_back(viewId);
    d.Queue(ops::TransferOwnership{viewId, actor});
    return true;
}

std::optional<ViewInfo> RoomClient::View(ViewId viewId) const {
    auto it = impl_->views.find(viewId);
    if (it == impl_->views.end()) return std::nullopt;
    return it->second;
}

bool RoomClient::OwnedHere(ViewId viewId) const { return InRoom() && impl_->OwnedHere(viewId); }

bool RoomClient::AddLocalView(ViewId viewId) {
    Impl& d = *impl_;
    if (d.state != ClientState::Joined || Number(viewId) <= 0 || Number(viewId) % kViewIdsPerActor == 0) return false;
    const ActorNumber owner = ViewRangeActor(viewId);
    // An existing entry is left as it is and gives false. Nothing is sent: the view becomes known
    // on this client alone.
    if (!d.views.try_emplace(viewId, ViewInfo{viewId, owner, owner, 0, true}).second) return false;
    d.localViews.insert(viewId);
    return true;
}

void RoomClient::RemoveLocalView(ViewId viewId) {
    Impl& d = *impl_;
    // Only ids added by AddLocalView are removed, so an instantiated view can't be dropped this
    // way without a Destroy.
    if (d.localViews.erase(viewId) > 0) d.views.erase(viewId);
}

// Changes this client's record and sends nothing; an unknown view is ignored.
void RoomClient::SetViewSynchronization(ViewId viewId, bool on) {
    auto it = impl_->views.find(viewId);
    if (it != impl_->views.end()) it->second.synchronization = on;
}

void RoomClient::SetViewGroup(ViewId viewId, std::uint8_t group) {
    auto it = impl_->views.find(viewId);
    if (it != impl_->views.end()) it->second.group = group;
}

bool RoomClient::Rpc(ViewId viewId, const std::string& method, Target target, ObjectArray args) {
    Impl& d = *impl_;
    if (!d.InRoom("Rpc")) return false;
    SF_FAIL_IF_V(method.empty(), false, "Rpc without a method name; not sent");
    const bool runsHere = target == Target::All || target == Target::AllBuffered;
    // Read once, so the receivers and the sender's own share see the same time.
    const double sentAt = d.ServerTime();
    ObjectArray ownShare;
    // The copy has to be made before the arguments are moved into the queued operation.
    if (runsHere) ownShare = args;
    // Queued before the sender's share runs: what that share does (leave the room, send more
    // calls) comes after this call for the others too.
    d.Queue(ops::Rpc{viewId, method, static_cast<std::uint8_t>(target), std::move(args), sentAt});
    if (runsHere) {
        // the sender's share runs at once, inside the send
        RemoteCall call{d.localActor, viewId, method, target, std::move(ownShare), sentAt};
        d.Fire([&call](RoomCallbacks& t) { t.OnRemoteCall(call); });
    }
    return true;
}

bool RoomClient::RemoveBufferedCalls(ViewId viewId, const std::string& method) {
    if (!impl_->InRoom("RemoveBufferedCalls")) return false;
    impl_->Queue(ops::RemoveBufferedCalls{viewId, method});
    return true;
}

bool RoomClient::RaiseEvent(std::uint8_t code, Value payload, Receivers receivers, EventCache cache, bool reliable) {
    Impl& d = *impl_;
    if (!d.InRoom("RaiseEvent")) return false;
    SF_FAIL_IF_V(code >= 200, false, "event codes from 200 are the service's own; not sent");
    // Unlike Rpc, nothing runs locally here, whichever receivers are chosen.
    d.Queue(ops::RaiseEvent{code, std::move(payload), static_cast<std::uint8_t>(receivers),
                            static_cast<std::uint8_t>(cache), reliable});
    return true;
}

void RoomClient::SetStreamSource(std::function<std::optional<ObjectArray>(ViewId)> source) {
    impl_->streamSource = std::move(source);
}

bool RoomClient::SendStream(ViewId viewId, ObjectArray values) { return impl_->SendStream(viewId, std::move(values)); }

void RoomClient::SubscribeGroups(const std::vector<std::uint8_t>& add, const std::vector<std::uint8_t>& remove) {
    // The subscription is not remembered, so a call made while closed or offline is lost and has
    // to be repeated after connecting.
    if (!impl_->connection.IsOpen() || impl_->offline) return;
    impl_->Queue(ops::SetInterestGroups{ByteArray(add), ByteArray(remove)});
}

// Stores the groups switched off, so a group not mentioned is enabled. The choice outlasts rooms
// and connections.
void RoomClient::SetSendingToGroup(std::uint8_t group, bool enabled) {
    if (enabled) {
        impl_->disabledGroups.erase(group);
    } else {
        impl_->disabledGroups.insert(group);
    }
}

// The floor of 1 matters because Service divides one second by this rate; Defaulted applies the
// same floor at construction.
void RoomClient::SetSendRate(int perSecond) { impl_->options.sendRate = std::max(1, perSecond); }
void RoomClient::SetSerializationRate(int perSecond) { impl_->options.serializationRate = std::max(1, perSecond); }

}  // namespace net::room
