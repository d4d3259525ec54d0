#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <optional>
#include <set>
#include <string>

namespace gameserver::accounts {
struct Account;
}
namespace gameserver::profile {
struct StoredSelection;
}

namespace gameserver::play {

/// What parties, matches and rooms show of a player, read from storage by the request that
/// last authenticated it and kept by the logic strand.
struct PlayerCard {
    std::string userId;
    std::string name;
    std::string socialId;
    int profileImageType = 0;
    std::string profileImage;
    std::string profileFrame;
    Json look = Json::object();
    std::int64_t gold = 0;
    std::string appVersion;
    bool isDeveloper = false;
    int unlockedStoryLevel = 0;
    /// The user's own selection (mode, story level, team map, survival map).
    int mode = 0, storyLevel = 0, teamMap = 0, survivalMap = 0;
    std::set<int> teamMaps, humanLevels, survivalMaps;  ///< the last installed-content report
};

/// The card of a live account; nullopt when there is none. Inside the caller's job.
[[nodiscard]] std::optional<PlayerCard> LoadCard(storage::Database& db, const Env& env, const std::string& userId);
/// The same for an account the caller has just read (in the same transaction).
[[nodiscard]] PlayerCard LoadCard(storage::Database& db, const Env& env, const accounts::Account& account);
/// The same with the stored look the caller has already read.
[[nodiscard]] PlayerCard LoadCard(storage::Database& db, const accounts::Account& account, Json look);
/// The same with the look and selection the caller has already read; the app version is the
/// account's (as read, or as the caller has just stored it).
[[nodiscard]] PlayerCard LoadCard(storage::Database& db, const accounts::Account& account, Json look,
                                  const profile::StoredSelection& selection);
/// The card as JSON (to cross from the storage worker to the strand) and back.
[[nodiscard]] Json CardToJson(const PlayerCard& card);
[[nodiscard]] PlayerCard CardFromJson(const Json& json);
/// Adds "ProfileImageType", "ProfileImage", "ProfileImageFrame", "SocialId".
void AddAvatar(Json& target, const PlayerCard& card);

/// A request whose sender has authenticated: the card is fresh from storage.
using ActorHandler = std::function<void(GameServer::Core&, Request&, const PlayerCard&, Done)>;
/// Authenticates the sender on the storage worker, refreshes its card on the strand, then
/// calls `next` there. An unknown sender is answered 401 without calling `next`.
void WithActor(GameServer::Core& state, Request request, Done done, ActorHandler next);

/// The same without the card: for the frequent match reports, which need only the user.
using UserHandler = std::function<void(GameServer::Core&, Request&, const std::string&, Done)>;
void WithUser(GameServer::Core& state, Request request, Done done, UserHandler next);

/// An outcome that names the actor (so the connection binds to it).
[[nodiscard]] Outcome Acted(Reply reply, const std::string& userId);

}  // namespace gameserver::play
