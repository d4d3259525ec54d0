/*
 * Assembles the server from settings, catalogue, storage and handlers, and passes web and socket
 * requests to the handler registered for their name. Database work goes to the storage worker and
 * its result comes back to the logic executor, where session and play state is changed; weak
 * pointers let a late result find the core gone. A socket connection must be opened and then
 * authorised before its events are accepted. Create builds the parts in dependency order, Tick
 * drives the periodic work, and Shutdown turns later storage requests into refusals.
 */
#include <gameserver/GameServer.h>

#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"
#include "admin/QueuedGrants.h"
#include "documents/Documents.h"
#include "economy/DailyRewards.h"
#include "match/MatchStore.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "profile/Snapshot.h"

#include <base/Log.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <set>

namespace gameserver {
namespace {

constexpr const char* Context = "gameserver";

// The paths that share the sign-in limit per address in HandleWeb. The transparent comparator
// allows a look-up by string_view without building a string.
const std::set<std::string, std::less<>>& SignInPaths() {
    static const std::set<std::string, std::less<>> paths = {"auth/login", "auth/register", "auth/email/validate",
                                                             "auth/password/email", "auth/password/reset"};
    return paths;
}

void LogRequest(std::string_view channel, std::string_view name, const Identity& identity, const Reply& reply) {
    // Ids only: payloads can hold passwords and the log must never carry them.
    std::string line = std::string(channel) + " " + std::string(name) + " user=" +
                       (identity.userId.empty() ? "-" : identity.userId) + " -> " + std::to_string(reply.statusCode);
    // Refusals such as 401 or 429 are logged as information; only codes from 500 up count as
    // errors.
    if (reply.statusCode >= 500) base::Log::Error(Context, line);
    else base::Log::Info(Context, line);
}

/// A player's profile after an operator's grant, for the push to that player.
struct GrantedProfile {
    std::string userId;
    Json snapshot;
};

// Runs on the storage worker. The grants are applied first; then each one gets a transaction of
// its own, in which the daily rewards are advanced and the profile is built from the result. An
// account that cannot be loaded is skipped without a commit. The list has one entry per grant, so
// a player with two returned grants appears twice.
With<std::vector<GrantedProfile>> ApplyOperatorGrants(storage::Database& db, const Env& env) {
    std::vector<GrantedProfile> profiles;
    for (const admin::AppliedGrant& grant : admin::ApplyQueuedGrants(db, env.Now())) {
        storage::Transaction transaction(db);
        const auto account = accounts::Load(db, grant.userId);
        if (!account) continue;
        const Json days = economy::AdvanceDailyRewards(db, env, grant.userId);
        Json snapshot = profile::BuildSnapshot(db, env, *account, days);
        transaction.Commit();
        profiles.push_back(GrantedProfile{grant.userId, std::move(snapshot)});
    }
    return With<std::vector<GrantedProfile>>(Outcome::Of(Reply::Success()), std::move(profiles));
}

void PushGrantedProfiles(GameServer::Core& self, With<std::vector<GrantedProfile>> result) {
    if (!result.outcome.reply.IsOk()) return;
    for (const GrantedProfile& entry : result.data) {
        // A player without a connection, or in a match, gets no push here, and nothing is kept for
        // later.
        const auto connection = self.sessions.ConnectionOf(entry.userId);
        // Never during a match: the profile push sends the client back to the hub.
        if (!connection || self.sessions.PresenceOf(entry.userId, self.Now()) == Presence::InMatch) continue;
        self.Push(*connection, "ON_UPDATE_PROFILE", entry.snapshot);
    }
}

/// The documents as stored now, with the version that tells whether they changed.
struct StoredDocuments {
    std::int64_t version = 0;
    Json settings;
};

With<StoredDocuments> ReadDocuments(storage::Database& db, const Env&) {
    // Braced initialisers run left to right, so the version is read before the document. If a
    // change lands in between, the old version travels with the new text, and the next tick sees
    // the difference and sends again; the reverse order could miss the change.
    return With<StoredDocuments>(Outcome::Of(Reply::Success()),
                                 StoredDocuments{documents::DocumentsVersion(db), documents::LoadSettingsDocument(db)});
}

void BroadcastChangedDocuments(GameServer::Core& self, With<StoredDocuments> result) {
    // A failed read carries version 0 by default, so the reply must be tested before the versions
    // are compared.
    if (!result.outcome.reply.IsOk() || result.data.version == self.documentsVersion) return;
    self.documentsVersion = result.data.version;
    // The live copy is replaced before the pushes, which carry no content and only signal the
    // change.
    self.live->settings = std::move(result.data.settings);
    for (ConnectionId connection : self.sessions.BoundConnections()) {
        self.Push(connection, "ON_UPDATE_SETTING", Json::object());
    }
}

Identity IdentityOf(const Json& payload) {
    return Identity{wire::Text(payload, "UserId").value_or(""), wire::Text(payload, "DeviceId").value_or(""),
                    wire::Text(payload, "LoginToken").value_or("")};
}

}  // namespace

Json Reply::ToJson() const {
    Json out = Json::object();
    out["StatusCode"] = statusCode;
    out["Message"] = message;
    out["Content"] = content;
    return out;
}

Reply Reply::Success(std::string message, Json content) {
    return Reply{status::Ok, std::move(message), std::move(content)};
}

Reply Reply::Failure(std::int64_t code, std::string message) {
    return Reply{code, std::move(message), Json::object()};
}

std::int64_t Env::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock->Now().time_since_epoch()).count();
}

// The offset is taken off before the text is cut to its ten date characters. With 120 minutes,
// 7200 seconds go, so 01:00 UTC becomes 23:00 of the day before and counts to that day; a new day
// starts at 02:00 UTC. The widening to 64 bits comes before the multiplication by 60, so a large
// offset cannot overflow an int.
std::string Env::DayOf(std::int64_t unixSeconds) const {
    return wire::IsoUtc(unixSeconds - static_cast<std::int64_t>(settings.dayStartUtcOffsetMinutes) * 60).substr(0, 10);
}

void GameServer::Core::Push(ConnectionId connection, std::string_view event, const Json& data) {
    if (pushes) pushes->Push(connection, event, data);
}

// At shutdown then runs at once, inside this call, so callers must not rely on it being deferred.
// Otherwise the job runs on the worker with its own reference to env, and then is handed to logic;
// if the core is gone by that time, the result is dropped without an answer.
void GameServer::Core::RunStorage(std::function<Outcome(storage::Database&, const Env&)> job,
                                   std::function<void(Core&, Outcome)> then) {
    if (shutDown || !storage) {
        then(*this, Outcome::Fail(status::Maintenance, ShuttingDownText));
        return;
    }
    std::weak_ptr<Core> weak = weak_from_this();
    std::shared_ptr<const Env> environment = env;
    storage->Run<Outcome>(
        [job = std::move(job), environment](storage::Database& db) { return job(db, *environment); },
        Outcome::Fail(status::Internal, InternalErrorText), logic,
        [weak, then = std::move(then)](Outcome outcome) {
            if (auto self = weak.lock()) then(*self, std::move(outcome));
        });
}

void GameServer::Core::RunStorage(std::function<Outcome(storage::Database&, const Env&)> job, Done done) {
    RunStorage(std::move(job), [done = std::move(done)](Core&, Outcome outcome) { done(std::move(outcome)); });
}

GameServer::GameServer(std::shared_ptr<Core> state) : core_(std::move(state)) {}

GameServer::~GameServer() { Shutdown(); }

// Returns null with error set at the first step that goes wrong. The settings and the executor are
// checked before files or the database are touched.
std::unique_ptr<GameServer> GameServer::Create(Options options, std::string& error) {
    if (auto errors = ValidateSettings(options.settings); !errors.empty()) {
        error = errors.front();
        return nullptr;
    }
    if (!options.logic) {
        error = "no logic executor";
        return nullptr;
    }
    std::vector<catalogue::ItemListEntry> itemList;
    if (!options.catalogue) {
        auto loaded = catalogue::LoadCatalogue(options.settings.contentDir);
        if (!loaded) {
            error = "content_dir: " + loaded.Error();
            return nullptr;
        }
        base::Result<std::vector<catalogue::ItemListEntry>> items = catalogue::LoadItemList(options.settings.contentDir);
        if (!items) {
            error = "content_dir: " + items.Error();
            return nullptr;
        }
        base::Log::Info(Context, "catalogue: " + std::to_string((*loaded)->Items().size()) + " items from " +
                                     options.settings.contentDir + "/" + std::string(catalogue::kCatalogueResource) + ", " +
                                     std::to_string(items->size()) + " from " + std::string(catalogue::kItemListResource));
        options.catalogue = std::move(loaded).Value();
        itemList = std::move(items).Value();
    }
    if (!options.clock) options.clock = std::make_shared<base::SystemWallClock>();

    auto state = std::make_shared<Core>();
    auto env = std::make_shared<Env>();
    env->settings = options.settings;
    env->catalogue = options.catalogue;
    env->itemList = std::move(itemList);
    env->clock = options.clock;
    state->env = env;
    state->logic = std::move(options.logic);
    state->pushes = std::move(options.pushes);
    const ServerSettings& s = env->settings;
    // The first figure is the per-minute allowance and the second the same per second: 30 a minute
    // gives 30 and 0.5.
    state->signIn = RateLimiter(s.signInRequestsPerMinute, s.signInRequestsPerMinute / 60.0);
    state->roomCodeMissesByUser = RateLimiter(s.roomCodeFailuresPerMinute, s.roomCodeFailuresPerMinute / 60.0);
    state->roomCodeMissesByAddress =
        RateLimiter(s.roomCodeFailuresPerMinutePerAddress, s.roomCodeFailuresPerMinutePerAddress / 60.0);

    std::error_code ec;
    std::filesystem::create_directories(s.dataDir, ec);
    if (ec) {
        error = "data_dir: cannot create " + s.dataDir + ": " + ec.message();
        return nullptr;
    }
    try {
        state->storage = std::make_unique<storage::StorageWorker>(s.dataDir + "/squadfall.db");
    } catch (const std::exception& failure) {
        error = std::string("data_dir: ") + failure.what();
        return nullptr;
    }
    base::Status seeded = base::Status::Ok();
    std::int64_t version = 0;
    Json settingsDocument = Json::object();
    // The job writes to local variables by reference, so WaitIdle below has to return before they
    // are read or leave scope. Seeding comes first, then refunds, then the reads, so the version
    // and settings include what seeding wrote.
    state->storage->Post([&](storage::Database& db) {
        seeded = documents::SeedDocuments(db, s.contentDir, *env->catalogue, env->Now(),
                                          s.settingsOverrides.empty() ? Json::object() : base::json::Parse(s.settingsOverrides));
        // No match survives a restart: the fees of those that ended without a result go back.
        if (seeded.IsOk()) {
            const std::int64_t refunded = match::RefundUnfinishedMatches(db, env->Now());
            if (refunded > 0) {
                base::Log::Info(Context, "refunded " + std::to_string(refunded) + " entry fees of matches that ended without a result");
            }
        }
        version = documents::DocumentsVersion(db);
        settingsDocument = documents::LoadSettingsDocument(db);
    });
    state->storage->WaitIdle();
    // A quarter of the hardware threads, held between 1 and 4: 2 gives 0 and becomes 1, 8 gives 2,
    // 32 gives 8 and becomes 4. An unknown count is reported as 0 and also gives 1.
    state->cpu = std::make_unique<CpuPool>(std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u));
    if (!seeded.IsOk()) {
        error = "content_dir: " + seeded.Error();
        return nullptr;
    }
    // Stored at start so that the first Tick does not announce documents that have not changed
    // since.
    state->documentsVersion = version;
    state->live = std::make_shared<play::Live>();
    state->live->settings = std::move(settingsDocument);

    RegisterAccounts(*state);
    RegisterProfile(*state);
    RegisterEconomy(*state);
    RegisterNews(*state);
    RegisterDocuments(*state);
    RegisterSupport(*state);
    RegisterMessaging(*state);
    RegisterParty(*state);
    RegisterFriends(*state);
    RegisterMatchmaking(*state);
    RegisterMatch(*state);
    RegisterCustomRooms(*state);
    RegisterLeaderboards(*state);
    base::Log::Info(Context, "storage ready in " + s.dataDir + " (schema version " +
                                 std::to_string(storage::LatestSchemaVersion()) + ")");
    return std::unique_ptr<GameServer>(new GameServer(std::move(state)));
}

bool GameServer::IsWebPath(std::string_view path) const { return core_->web.contains(path); }

bool GameServer::ApiKeyMatches(std::string_view header) const {
    return accounts::SecretEquals(header, core_->env->settings.apiKey);
}

bool GameServer::BundleKeyMatches(std::string_view header) const {
    return accounts::SecretEquals(header, core_->env->settings.bundleApiKey);
}

// Each answer, refusal or result, goes through finish, which logs it and then replies. The sign-in
// limit is tested after the path and payload, so malformed requests do not use up the address's
// allowance, and before the handler, so a refused attempt starts no storage or hashing work.
void GameServer::HandleWeb(std::string_view path, std::optional<Json> payload, std::string_view address,
                           ReplyHandler done) {
    Core& s = *core_;
    const std::string name(path);
    auto finish = [name, done = std::move(done)](const Identity& identity, Reply reply) {
        LogRequest("web", name, identity, reply);
        done(std::move(reply));
    };
    auto handler = s.web.find(path);
    if (handler == s.web.end()) return finish({}, Reply::Failure(status::NotFound, "Unknown request"));
    if (!payload || !payload->is_object()) return finish({}, Reply::Failure(status::BadRequest, "Bad request"));
    if (SignInPaths().contains(path) && !s.signIn.Allow(std::string(address), s.Now())) {
        return finish({}, Reply::Failure(status::TooManyRequests, "Too many attempts. Please wait a minute."));
    }
    // The identity is read from the payload before the payload is moved, as the braces fix that
    // order. It is then copied for the log, since the handler takes the request.
    Request request{std::nullopt, std::string(address), IdentityOf(*payload), std::move(*payload)};
    const Identity identity = request.identity;
    handler->second(s, std::move(request),
                    [identity, finish = std::move(finish)](Outcome outcome) { finish(identity, std::move(outcome.reply)); });
}

std::vector<std::string> GameServer::SocketEvents() const {
    std::vector<std::string> names;
    names.reserve(core_->socket.size());
    for (const auto& [name, handler] : core_->socket) names.push_back(name);
    return names;
}

void GameServer::OnConnect(ConnectionId connection, std::string_view address) {
    const double rate = core_->env->settings.socketRequestsPerSecond;
    core_->sessions.Open(connection, std::string(address), TokenBucket(rate, rate));
}

void GameServer::OnDisconnect(ConnectionId connection) {
    const Sessions::Connection* own = core_->sessions.Find(connection);
    // Copied before Close, since own points into the session table and may be gone afterwards.
    const std::optional<std::string> user = own != nullptr ? own->userId : std::nullopt;
    core_->sessions.Close(connection, core_->Now());
    // If the user already has another connection, as after a quick reconnect, the play state is
    // not told of a disconnect.
    if (user && !core_->sessions.ConnectionOf(*user)) play::OnDisconnected(*core_, *user);
}

void GameServer::HandleSocket(ConnectionId connection, std::string_view event, std::optional<Json> payload,
                              ReplyHandler done) {
    Core& s = *core_;
    const std::string name(event);
    auto finish = [name, done = std::move(done)](const Identity& identity, Reply reply) {
        LogRequest("socket", name, identity, reply);
        done(std::move(reply));
    };
    Sessions::Connection* own = s.sessions.Find(connection);
    if (own == nullptr) return finish({}, Reply::Failure(status::BadRequest, "Bad request"));
    // Taken before the name is looked up, so unknown events and bad payloads also count against
    // the limit.
    if (!own->requests.Take(s.Now())) {
        return finish({}, Reply::Failure(status::TooManyRequests, "Too many requests. Please slow down."));
    }
    auto handler = s.socket.find(event);
    if (handler == s.socket.end()) return finish({}, Reply::Failure(status::NotFound, "Unknown request"));
    if (!payload || !payload->is_object()) return finish({}, Reply::Failure(status::BadRequest, "Bad request"));
    Request request{connection, own->address, IdentityOf(*payload), std::move(*payload)};
    // The connection proved its account at connect; every event speaks for that account only,
    // and is authenticated with the token it proved it with (a revoked token stops it at once).
    if (!own->userId || *own->userId != request.identity.userId ||
        !accounts::SecretEquals(own->deviceId, request.identity.deviceId)) {
        return finish(request.identity, Reply::Failure(status::Unauthorised, SessionExpired));
    }
    request.identity.loginToken = own->loginToken;
    const Identity identity = request.identity;
    // A report names its actor; it may only be the sender.
    if (request.payload.contains("ActionUserId") && wire::Text(request.payload, "ActionUserId") != identity.userId) {
        return finish(identity, Reply::Failure(status::Forbidden, "Not allowed"));
    }
    handler->second(s, std::move(request),
                    [identity, finish = std::move(finish)](Outcome outcome) { finish(identity, std::move(outcome.reply)); });
}

// Calls done with nothing when the connection is accepted and with a refusal object otherwise.
// That may happen within this call or later, from the storage result.
void GameServer::AuthoriseConnection(ConnectionId connection, const Json& auth,
                                     std::function<void(std::optional<Json>)> done) {
    Core& s = *core_;
    // Holds done by reference, so it may be used only before done is moved into the storage
    // callback.
    auto refuse = [&done](std::string message) {
        Json refusal = Json::object();
        refusal["StatusCode"] = status::Unauthorised;
        refusal["Message"] = std::move(message);
        done(std::move(refusal));
    };
    if (s.sessions.Find(connection) == nullptr) return refuse(SessionExpired);
    const Identity identity = auth.is_object() ? IdentityOf(auth) : Identity{};
    if (identity.userId.empty() || identity.deviceId.empty() || identity.loginToken.empty()) {
        base::Log::Warning(Context, "connection " + std::to_string(static_cast<std::uint64_t>(connection)) +
                                        " refused: no proof of account");
        return refuse(SessionExpired);
    }
    s.RunStorage(
        [identity](storage::Database& db, const Env&) {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
            Outcome outcome = Outcome::Of(Reply::Success());
            outcome.actor = account->userId;
            return outcome;
        },
        [connection, identity, done = std::move(done)](Core& self, Outcome outcome) {
            Json refusal = Json::object();
            refusal["StatusCode"] = status::Unauthorised;
            refusal["Message"] = outcome.reply.IsOk() ? std::string(SessionExpired) : outcome.reply.message;
            if (!outcome.reply.IsOk() || !outcome.actor) {
                base::Log::Warning(Context, "user " + identity.userId + " refused at connect: " + outcome.reply.message);
                // A server failure or shutdown keeps its own code, so the client can tell it from
                // a rejected login.
                if (outcome.reply.statusCode != status::Unauthorised) refusal["StatusCode"] = outcome.reply.statusCode;
                return done(std::move(refusal));
            }
            if (self.sessions.Find(connection) == nullptr) return done(std::move(refusal));  // closed meanwhile
            auto displaced = self.sessions.Bind(connection, *outcome.actor, identity.deviceId, identity.loginToken);
            // Only a connection of another device gets the notice; one replaced from the same
            // device, such as by a reconnect, gets none.
            if (displaced && displaced->otherDevice) {
                Json data = Json::object();
                data["StatusCode"] = status::Unauthorised;
                data["Message"] = "Your account was signed in on another device.";
                self.Push(displaced->connection, "ON_UNAUTHORISED_LOGIN", data);
            }
            done(std::nullopt);
        });
}

// Session and play steps run at once; the two storage jobs report back through logic. After
// shutdown their callbacks run immediately with a failure reply, which both ignore.
void GameServer::Tick() {
    Core& s = *core_;
    s.sessions.Step(s.Now());
    play::TickPlay(s);
    // The operator's grants: applied here, so an online player hears of them at once.
    s.RunStorageWith<std::vector<GrantedProfile>>(ApplyOperatorGrants, PushGrantedProfiles);
    // Changes made by the operator's admin command reach the clients as ON_UPDATE_SETTING.
    s.RunStorageWith<StoredDocuments>(ReadDocuments, BroadcastChangedDocuments);
}

std::optional<std::string> GameServer::UserOf(ConnectionId connection) const {
    const Sessions::Connection* own = core_->sessions.Find(connection);
    if (own == nullptr) return std::nullopt;
    return own->userId;
}

Presence GameServer::PresenceOf(std::string_view userId) const {
    return core_->sessions.PresenceOf(std::string(userId), core_->Now());
}

std::shared_ptr<const ActiveSessions> GameServer::BoundSessions() const { return core_->sessions.Active(); }

std::shared_ptr<const MatchRoster> GameServer::MatchRosters() const { return core_->live->roster; }

std::size_t GameServer::LiveEntries() const { return core_->live->cards.size() + core_->live->parties.UserCount(); }

const ServerSettings& GameServer::Settings() const { return core_->env->settings; }

// Waits for the pool first, then the worker. Results that either hands to logic are not waited for
// here, so work they start may still follow.
void GameServer::WaitForStorage() {
    if (core_->cpu) core_->cpu->WaitIdle();
    if (core_->storage) core_->storage->WaitIdle();
}

// The flag is set before anything stops, so callbacks that run during the stop get a refusal from
// RunStorage rather than reach a stopped worker. Calls after the first do nothing, which lets the
// destructor repeat it.
void GameServer::Shutdown() {
    if (core_->shutDown) return;
    core_->shutDown = true;
    if (core_->cpu) core_->cpu->Stop();
    if (core_->storage) core_->storage->Stop();
    base::Log::Info(Context, "storage stopped");
}

}  // namespace gameserver
