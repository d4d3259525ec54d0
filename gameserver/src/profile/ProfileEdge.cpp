// Edges of the profile domain: the session's LOGIN and GET_PROFILE, the look upload, the
// installed-content report and the web profile editor.
#include "Core.h"

#include <base/Log.h>
#include <base/Text.h>
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "documents/Documents.h"
#include "economy/DailyRewards.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "profile/Look.h"
#include "profile/Snapshot.h"

#include <algorithm>

namespace gameserver {
namespace {

using storage::Database;

constexpr const char* Context = "gameserver.profile";

// The shared answer of these handlers when Authenticate finds no account for the identity.
Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }

// Sets the actor, which the steps after storage need: HandleProfile and OnUpdateUserData touch
// live state only for an outcome that names its user.
Outcome Authenticated(Reply reply, const std::string& userId) {
    Outcome outcome = Outcome::Of(std::move(reply));
    outcome.actor = userId;
    return outcome;
}

/// LOGIN and GET_PROFILE share everything but the push-token update and the presence step.
/// A profile's reply with the player's card, when there is one, for the live party and match.
using ProfileResult = With<std::optional<play::PlayerCard>>;

// Does the storage half of LOGIN and GET_PROFILE: it builds the snapshot and the card from the
// same reads, so the two agree. The live party and match are not known here and are filled in
// later by HandleProfile.
ProfileResult ProfileReply(Database& db, const Env& env, const Identity& identity, const Json& payload, bool isLogin) {
    // Maintenance comes before authentication, so even a valid session gets the maintenance
    // message and nothing is written.
    if (documents::MaintenanceOn(db)) {
        return Outcome::Fail(status::Maintenance, documents::MaintenanceMessage(db, env.settings.maintenanceMessage));
    }
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    if (isLogin) {
        // Client fields that are absent are stored as empty text, replacing what an earlier login
        // reported.
        std::string appVersion = wire::Text(payload, "AppVersion").value_or("");
        // Written only when something changed: a repeated login in the same second writes nothing.
        storage::Statement update(db,
                                  "UPDATE accounts SET notification_id = ?2, app_version = ?3, last_login_at = ?4 "
                                  "WHERE user_id = ?1 AND (notification_id IS NOT ?2 OR app_version IS NOT ?3 "
                                  "OR last_login_at IS NOT ?4)");
        update.Bind(1, account->userId)
            .Bind(2, wire::Text(payload, "NotificationId").value_or(""))
            .Bind(3, appVersion)
            .Bind(4, env.Now())
            .Run();
        // The account was read before the update, so its copy is brought up to date for the card
        // and the snapshot built below.
        account->appVersion = std::move(appVersion);
    }
    Json days = economy::AdvanceDailyRewards(db, env, account->userId);
    // Read once and handed to both the card and the snapshot.
    const profile::StoredSelection selection = profile::ReadSelection(db, account->userId);
    std::optional<play::PlayerCard> card =
        play::LoadCard(db, *account, profile::StoredLook(db, env, account->userId), selection);
    // The logic strand completes the party keys from the live party (play::CompleteSnapshot).
    Json snapshot = profile::BuildSnapshotForLiveParty(db, *account, std::move(days), card->look, selection);
    transaction.Commit();
    // The card is moved out last, because building the snapshot still reads its look.
    return ProfileResult(Authenticated(Reply::Success("Success", std::move(snapshot)), account->userId), std::move(card));
}

// Works in two steps: the first lambda gets the database and builds the reply, the second gets the
// Core and joins the result with the live state. The request's parts are captured by value, since
// the lambdas may outlive this call.
void HandleProfile(GameServer::Core& state, Request request, Done done, bool isLogin) {
    state.RunStorageWith<std::optional<play::PlayerCard>>(
        [identity = request.identity, payload = request.payload, isLogin](Database& db, const Env& env) {
            return ProfileReply(db, env, identity, payload, isLogin);
        },
        [done = std::move(done), isLogin, connection = request.connection](GameServer::Core& self, ProfileResult result) {
            Outcome& outcome = result.outcome;
            // A failed outcome skips the live part and goes to done as it is.
            if (outcome.actor && outcome.reply.IsOk() && result.data) {
                // The live party and an unfinished match complete the snapshot; back in the
                // hub otherwise (after a match the client asks for its profile again).
                const std::string userId = result.data->userId;
                // A user seen for the first time gets an empty card here, whose look differs from
                // the stored one, so the exchange of looks below is skipped.
                play::PlayerCard& card = self.live->cards[userId];
                // A look read back unchanged: the card keeps the one it holds and the reply takes
                // the one just read, so it is neither copied for the reply nor freed here.
                std::optional<Json> spare;
                // The two looks trade places: the held one goes into the new card and returns with
                // the move below, while the one just read becomes the spare.
                if (wire::SameJson(card.look, result.data->look)) {
                    spare = std::move(result.data->look);
                    result.data->look = std::move(card.look);
                }
                // The whole card is replaced even when the look is unchanged, so its other fields
                // are those just read from storage.
                card = std::move(*result.data);
                // spare is declared outside the block above so that this pointer stays valid
                // during the call.
                play::CompleteSnapshot(self, card, outcome.reply.content, isLogin, spare ? &*spare : nullptr);
                // The room and chat relay admit this socket session by its ticket, renewed here.
                if (isLogin && connection && outcome.reply.content.is_object()) {
                    outcome.reply.content["RelayTicket"] = self.sessions.IssueRelayTicket(*connection);
                }
            }
            done(std::move(outcome));
        });
}


// Stores an uploaded look after repairing its items and limiting its XP. Reading the old total,
// spending the allowance and writing both back share one transaction, so that two uploads cannot
// spend the same allowance.
Outcome UpdateUserData(Database& db, const Env& env, const Identity& identity, const Json& look) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    const std::string& userId = account->userId;
    // Ownership is looked up through the same database handle, inside the open transaction.
    auto repaired = profile::RepairLook(look, *env.catalogue, [&](const std::string& id) {
        return profile::IsUsable(db, userId, id);
    });
    if (!repaired) return Outcome::Fail(status::BadRequest, "Invalid player data");

    // Without a stored row both stay 0, so a first upload under XP validation can claim no XP.
    std::int64_t storedTotal = 0, allowance = 0;
    {
        storage::Statement q(db, "SELECT xp_total, xp_allowance FROM player_data WHERE user_id = ?1");
        q.Bind(1, userId);
        if (q.Step()) {
            storedTotal = q.Int(0);
            allowance = q.Int(1);
        }
    }
    std::int64_t newTotal = storedTotal;
    // Both keys are needed to work out a total. If one is missing, the stored total and the
    // allowance stay as they were.
    if (repaired->contains("currentXPLevelNo") && repaired->contains("currentXP")) {
        newTotal = profile::TotalXp(*env.catalogue, wire::Integer(*repaired, "currentXPLevelNo").value_or(1),
                                    wire::Integer(*repaired, "currentXP").value_or(0));
        const bool exempt = env.settings.xpValidation == "off" || env.settings.developerMode || account->isDeveloper;
        // With 500 stored and an allowance of 100, an upload worth 650 is cut to 600.
        if (!exempt && newTotal > storedTotal + allowance) {
            // More XP than play can have earned: keep what is allowed, never more.
            newTotal = storedTotal + allowance;
            // The level and XP are rewritten from the reduced total, so the stored look and
            // xp_total tell the same story.
            const auto [level, xp] = profile::LevelOf(*env.catalogue, newTotal);
            (*repaired)["currentXPLevelNo"] = level;
            (*repaired)["currentXP"] = xp;
        }
        // Only a gain uses up allowance: from 500 with 100 allowed, 550 leaves 50, while 450 is
        // stored and leaves all 100. Exempt users spend none.
        if (!exempt && newTotal > storedTotal) allowance -= newTotal - storedTotal;
    }
    // The row is created on the first upload. After that the look is replaced as a whole, not
    // merged key by key.
    storage::Statement store(db,
                             "INSERT INTO player_data (user_id, look, xp_total, xp_allowance) VALUES (?1, ?2, ?3, ?4) "
                             "ON CONFLICT (user_id) DO UPDATE SET look = excluded.look, xp_total = excluded.xp_total, "
                             "xp_allowance = excluded.xp_allowance");
    store.Bind(1, userId).Bind(2, repaired->dump()).Bind(3, newTotal).Bind(4, std::max<std::int64_t>(0, allowance)).Run();
    transaction.Commit();
    return Authenticated(Reply::Success("Player data updated."), userId);
}

// Cleans a list of ids from the client. Entries that are no integers, negative or not below the
// limit are dropped without an error: with limit 5, [0, 2, 5, "x"] gives [0, 2]. A missing or
// wrong list gives an empty one, and at most 1000 entries are kept.
Json IntArray(const Json& payload, const char* key, std::int64_t limit) {
    Json out = Json::array();
    if (!payload.contains(key) || !payload[key].is_array()) return out;
    for (const auto& value : payload[key]) {
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() < limit &&
            out.size() < 1000) {
            out.push_back(value.get<std::int64_t>());
        }
    }
    return out;
}

// Checks the name before opening a transaction, then the picture and the frame against what the
// account may use. One failed check leaves the whole profile unchanged.
Outcome UpdateProfile(Database& db, const Env&, const Identity& identity, const Json& p) {
    const std::string name(base::Trim(wire::Text(p, "Name").value_or("")));
    // Length is counted in code points after trimming, so letters of several bytes count once and
    // outer spaces do not help to reach 3.
    if (wire::CodePoints(name) < 3) return Outcome::Fail(status::BadRequest, "Enter Minimum 3 characters.");
    if (wire::CodePoints(name) > 25) return Outcome::Fail(status::BadRequest, "Name cannot exceed 25 characters.");
    const auto imageType = wire::Integer(p, "ProfileImageType").value_or(0);
    const std::string image = wire::Text(p, "ProfileImage").value_or("");
    const std::string frame = wire::Text(p, "ProfileImageFrame").value_or("");
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    // True when the asset exists, has the wanted type and may be used by this account. The type
    // check keeps a frame from being set as a picture.
    auto isKind = [&](const std::string& id, int type) {
        const auto row = documents::FindAsset(db, id);
        return row && row->assetType == type && profile::IsUsable(db, account->userId, id);
    };
    // Type 1 is open only to accounts that log in with Facebook. Type 0 must name a usable picture
    // asset, and any other type is refused without a lookup.
    if (imageType == 1) {
        if (account->loginType != accounts::LoginType::Facebook) {
            return Outcome::Fail(status::BadRequest, "This picture is not available");
        }
    } else if (imageType != 0 || !isKind(image, static_cast<int>(catalogue::AssetType::DPImage2D))) {
        return Outcome::Fail(status::Forbidden, "You don't own this profile picture");
    }
    if (!isKind(frame, static_cast<int>(catalogue::AssetType::DPBorder2d))) {
        return Outcome::Fail(status::Forbidden, "You don't own this profile frame");
    }
    // All four values are written on each call, so the client must send the ones it wants to keep
    // as well.
    storage::Statement update(db,
                              "UPDATE accounts SET name = ?2, profile_image_type = ?3, profile_image = ?4, "
                              "profile_frame = ?5 WHERE user_id = ?1");
    update.Bind(1, account->userId).Bind(2, name).Bind(3, imageType).Bind(4, image).Bind(5, frame).Run();
    transaction.Commit();
    return Authenticated(Reply::Success("Profile updated."), account->userId);
}

/// The tutorial runs offline, so its end is the client's word: the first report records it and
/// unlocks the first mission (capped at the last level); a later one changes nothing.
Outcome TutorialPlayed(Database& db, const Env& env, const Identity& identity) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    // An empty catalogue would give -1, so the floor is 0.
    const std::int64_t last = std::max(0, env.catalogue->StoryLevelCount() - 1);  // the tutorial is level 0
    // With 10 story levels last is 9 and level 1 is unlocked; with a single level last is 0 and
    // nothing is. MAX keeps progress that is already further, and the NULL test lets the update
    // happen once.
    storage::Statement record(db,
                              "UPDATE selection SET tutorial_played_at = ?2, "
                              "unlocked_story_level = MAX(unlocked_story_level, MIN(1, ?3)) "
                              "WHERE user_id = ?1 AND tutorial_played_at IS NULL");
    record.Bind(1, account->userId).Bind(2, env.Now()).Bind(3, last).Run();
    // Must be read right after the update, before another write changes the count.
    const bool first = db.Changes() > 0;
    std::int64_t unlocked = 0;
    {
        // Read back rather than computed, so a repeated report also answers with the level that is
        // really stored.
        storage::Statement q(db, "SELECT unlocked_story_level FROM selection WHERE user_id = ?1");
        q.Bind(1, account->userId);
        if (q.Step()) unlocked = q.Int(0);
    }
    transaction.Commit();
    // Logged after the commit, so the line stands for a stored report.
    if (first) base::Log::Info(Context, "user " + account->userId + " played the tutorial");
    return Authenticated(Reply::Success(first ? "Tutorial recorded." : "Tutorial already recorded.",
                                        Json{{"StorymodeUnlockedHumanLevel", unlocked}}),
                         account->userId);
}

void OnTutorialPlayed(GameServer::Core& s, Request r, Done done) {
    s.RunStorage([identity = r.identity](Database& db, const Env& env) { return TutorialPlayed(db, env, identity); },
                 std::move(done));
}

// The true flag adds the account update in ProfileReply and the relay ticket in HandleProfile.
void OnLogin(GameServer::Core& s, Request r, Done done) { HandleProfile(s, std::move(r), std::move(done), true); }

void OnGetProfile(GameServer::Core& s, Request r, Done done) { HandleProfile(s, std::move(r), std::move(done), false); }

/// The stored look after an accepted upload, for the party panels.
using LookResult = With<std::optional<Json>>;

// Stores the upload first, then brings the live card and the party panels up to date. A refused
// upload carries no look, so it leaves both alone.
void OnUpdateUserData(GameServer::Core& s, Request r, Done done) {
    s.RunStorageWith<std::optional<Json>>(
        [identity = r.identity, look = r.payload.value("PlayerData", Json())](Database& db, const Env& env) {
            LookResult result(UpdateUserData(db, env, identity, look));
            if (result.outcome.reply.IsOk() && result.outcome.actor) {
                // Read back through StoredLook, the same reader that ProfileReply fills the card
                // from.
                result.data = profile::StoredLook(db, env, *result.outcome.actor);
            }
            return result;
        },
        [done = std::move(done)](GameServer::Core& self, LookResult result) {
            if (result.data && result.outcome.actor) {
                const std::string& userId = *result.outcome.actor;
                // The other members' party panels show the new look.
                auto card = self.live->cards.find(userId);
                // Only a card that is already held is updated. None is created here, since the
                // look alone would leave its other fields unfilled.
                if (card != self.live->cards.end()) card->second.look = *result.data;
                // PartyOf makes a solo party when the user has none, so the size decides whether
                // there is anyone to tell. The uploader is left out of the push.
                const party::Party& party = play::PartyOf(self, userId);
                if (party.members.size() > 1) play::PushParty(self, party, userId);
            }
            done(std::move(result.outcome));
        });
}

// Replaces all three lists on each report, so a list the client leaves out is stored as empty
// instead of keeping its old value.
void OnUpdateDownloadLevels(GameServer::Core& s, Request r, Done done) {
    s.RunStorage(
        [identity = r.identity, p = r.payload](Database& db, const Env& env) {
            storage::Transaction transaction(db);
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            const auto& catalogue = *env.catalogue;
            storage::Statement store(db,
                                     "INSERT INTO installed_content (user_id, human_levels, team_maps, survival_maps) "
                                     "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (user_id) DO UPDATE SET "
                                     "human_levels = excluded.human_levels, team_maps = excluded.team_maps, "
                                     "survival_maps = excluded.survival_maps");
            store.Bind(1, account->userId)
                .Bind(2, IntArray(p, "HumanLevels", catalogue.StoryLevelCount() + 1).dump())
                .Bind(3, IntArray(p, "DeathMatchMaps", catalogue.TeamMapCount()).dump())
                .Bind(4, IntArray(p, "SurvivalModeMaps", catalogue.SurvivalMapCount()).dump())
                .Run();
            transaction.Commit();
            return Authenticated(Reply::Success(), account->userId);
        },
        std::move(done));
}

// Only checks the session: the payload is not read and nothing is written, so no transaction is
// opened.
void OnUpdateState(GameServer::Core& s, Request r, Done done) {
    s.RunStorage(
        [identity = r.identity](Database& db, const Env&) {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            return Authenticated(Reply::Success(), account->userId);
        },
        std::move(done));
}

void OnUpdateProfile(GameServer::Core& s, Request r, Done done) {
    s.RunStorage([identity = r.identity, p = r.payload](Database& db, const Env& env) {
        return UpdateProfile(db, env, identity, p);
    }, std::move(done));
}

}  // namespace

// Binds the handlers to their socket events and web paths. GET_PROFILE and "users/profile" share
// one handler, so a change to it affects both. LOGIN exists on the socket alone, and the profile
// editor and tutorial report on the web alone.
void RegisterProfile(GameServer::Core& state) {
    state.socket["LOGIN"] = OnLogin;
    state.socket["GET_PROFILE"] = OnGetProfile;
    state.web["users/profile"] = OnGetProfile;
    state.socket["UPDATE_USER_DATA"] = OnUpdateUserData;
    state.socket["UPDATE_DOWNLOAD_LEVELS"] = OnUpdateDownloadLevels;
    state.socket["UPDATE_STATE"] = OnUpdateState;
    state.web["users/update/profile"] = OnUpdateProfile;
    state.web["users/tutorial/played"] = OnTutorialPlayed;
}

}  // namespace gameserver
