/*
 * Builds the card that play code shows of a user, turns it into JSON and back, and puts
 * authentication in front of request handlers. The LoadCard overloads form a chain: each reads one
 * more piece from storage and hands on to the next, and the last one fills the card. WithActor and
 * WithUser work in two steps, a storage job that authenticates and a continuation that gets the
 * server core. The continuation calls the handler only when the outcome names an actor and its
 * reply is OK; otherwise the outcome goes straight to the caller's done.
 */
#include "play/Card.h"

#include "accounts/AccountStore.h"
#include "play/Live.h"
#include "profile/Snapshot.h"

namespace gameserver::play {
namespace {

// Parsing runs with exceptions off, so malformed text becomes a discarded value, fails the array
// test and gives an empty set. Elements that are not integers are skipped and duplicates collapse:
// [3, "x", 3, 1] gives {1, 3}.
std::set<int> IntSet(const std::string& text) {
    std::set<int> out;
    const Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_array()) return out;
    for (const auto& value : parsed) {
        if (value.is_number_integer()) out.insert(value.get<int>());
    }
    return out;
}

// Starts from an explicit array so that an empty set is written as [] and not as null.
Json SetJson(const std::set<int>& values) {
    Json out = Json::array();
    for (int v : values) out.push_back(v);
    return out;
}

// The contains test has to come first, because operator[] on a const Json must not be given a
// missing key. A missing key or a value that is not an array gives an empty set.
std::set<int> SetOf(const Json& json, const char* key) {
    std::set<int> out;
    if (json.contains(key) && json[key].is_array()) {
        for (const auto& v : json[key]) {
            if (v.is_number_integer()) out.insert(v.get<int>());
        }
    }
    return out;
}

void ReadInstalledContent(storage::Database& db, const std::string& userId, PlayerCard& card) {
    storage::Statement q(db, "SELECT human_levels, team_maps, survival_maps FROM installed_content WHERE user_id = ?1");
    q.Bind(1, userId);
    // A user with no row keeps the three empty sets the card started with.
    if (q.Step()) {
        card.humanLevels = IntSet(q.Text(0));
        card.teamMaps = IntSet(q.Text(1));
        card.survivalMaps = IntSet(q.Text(2));
    }
}

}  // namespace

std::optional<PlayerCard> LoadCard(storage::Database& db, const Env& env, const std::string& userId) {
    auto account = accounts::Load(db, userId);
    if (!account) return std::nullopt;
    return LoadCard(db, env, *account);
}

PlayerCard LoadCard(storage::Database& db, const Env& env, const accounts::Account& account) {
    return LoadCard(db, account, profile::StoredLook(db, env, account.userId));
}

PlayerCard LoadCard(storage::Database& db, const accounts::Account& account, Json look) {
    return LoadCard(db, account, std::move(look), profile::ReadSelection(db, account.userId));
}

// The end of the overload chain: the account and selection are taken as given, and only the
// installed content is still read from storage here.
PlayerCard LoadCard(storage::Database& db, const accounts::Account& account, Json look,
                    const profile::StoredSelection& selection) {
    PlayerCard card;
    card.userId = account.userId;
    card.name = account.name;
    card.socialId = accounts::PublicSocialId(account);  // cards are shown to other players
    card.profileImageType = account.profileImageType;
    card.profileImage = account.profileImage;
    card.profileFrame = account.profileFrame;
    card.gold = account.gold;
    card.isDeveloper = account.isDeveloper;
    card.look = std::move(look);
    card.appVersion = account.appVersion;
    card.mode = static_cast<int>(selection.mode);
    card.storyLevel = static_cast<int>(selection.storyLevel);
    card.unlockedStoryLevel = static_cast<int>(selection.unlockedStoryLevel);
    card.teamMap = static_cast<int>(selection.teamMap);
    card.survivalMap = static_cast<int>(selection.survivalMap);
    ReadInstalledContent(db, account.userId, card);
    return card;
}

Json CardToJson(const PlayerCard& card) {
    Json j = Json::object();
    j["userId"] = card.userId;
    j["name"] = card.name;
    j["socialId"] = card.socialId;
    j["imageType"] = card.profileImageType;
    j["image"] = card.profileImage;
    j["frame"] = card.profileFrame;
    j["look"] = card.look;
    j["gold"] = card.gold;
    j["appVersion"] = card.appVersion;
    j["developer"] = card.isDeveloper;
    j["unlocked"] = card.unlockedStoryLevel;
    // The order is positional: CardFromJson reads these four back by index, so both must change
    // together.
    j["selection"] = Json::array({card.mode, card.storyLevel, card.teamMap, card.survivalMap});
    j["teamMaps"] = SetJson(card.teamMaps);
    j["humanLevels"] = SetJson(card.humanLevels);
    j["survivalMaps"] = SetJson(card.survivalMaps);
    return j;
}

// A missing key falls back to the same default as a fresh card, but a key that is present with the
// wrong type makes value() throw.
PlayerCard CardFromJson(const Json& j) {
    PlayerCard card;
    card.userId = j.value("userId", std::string());
    card.name = j.value("name", std::string());
    card.socialId = j.value("socialId", std::string());
    card.profileImageType = j.value("imageType", 0);
    card.profileImage = j.value("image", std::string());
    card.profileFrame = j.value("frame", std::string());
    card.look = j.value("look", Json::object());
    card.gold = j.value("gold", std::int64_t{0});
    card.appVersion = j.value("appVersion", std::string());
    card.isDeveloper = j.value("developer", false);
    card.unlockedStoryLevel = j.value("unlocked", 0);
    const Json selection = j.value("selection", Json::array({0, 0, 0, 0}));
    // An array of any other length is ignored as a whole, which leaves all four numbers at 0
    // instead of filling some of them.
    if (selection.is_array() && selection.size() == 4) {
        card.mode = selection[0].get<int>();
        card.storyLevel = selection[1].get<int>();
        card.teamMap = selection[2].get<int>();
        card.survivalMap = selection[3].get<int>();
    }
    card.teamMaps = SetOf(j, "teamMaps");
    card.humanLevels = SetOf(j, "humanLevels");
    card.survivalMaps = SetOf(j, "survivalMaps");
    return card;
}

void AddAvatar(Json& target, const PlayerCard& card) {
    target["ProfileImageType"] = card.profileImageType;
    target["ProfileImage"] = card.profileImage;
    target["ProfileImageFrame"] = card.profileFrame;
    target["SocialId"] = card.socialId;
}

Outcome Acted(Reply reply, const std::string& userId) {
    Outcome outcome = Outcome::Of(std::move(reply));
    outcome.actor = userId;
    return outcome;
}

void WithActor(GameServer::Core& state, Request request, Done done, ActorHandler next) {
    // The request is shared with the continuation, which passes it to the handler by reference.
    // The storage job gets its own copy of the identity and does not touch the request.
    auto shared = std::make_shared<Request>(std::move(request));
    state.RunStorageWith<PlayerCard>(
        [identity = shared->identity](storage::Database& db, const Env& env) -> With<PlayerCard> {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
            // The account can authenticate and still yield no card, so this second lookup is
            // answered in the same way as a failed sign-in.
            auto card = LoadCard(db, env, account->userId);
            if (!card) return Outcome::Fail(status::Unauthorised, SessionExpired);
            return With<PlayerCard>(Acted(Reply::Success(), account->userId), std::move(*card));
        },
        [shared, done = std::move(done), next = std::move(next)](GameServer::Core& self, With<PlayerCard> result) {
            if (!result.outcome.actor) return done(std::move(result.outcome));
            if (!result.outcome.reply.IsOk()) return done(std::move(result.outcome));
            const PlayerCard& card = result.data;
            // The live card is replaced before the handler runs, so helpers that look it up, such
            // as PartyOf, see the fresh data. The handler's own reference points into this result
            // and is valid only during the call; work that runs later needs a copy.
            self.live->cards[card.userId] = card;
            next(self, *shared, card, std::move(done));
        });
}

// Neither loads a card nor refreshes the live one, so a handler that looks up the live card sees
// whatever the last WithActor request left there, if anything.
void WithUser(GameServer::Core& state, Request request, Done done, UserHandler next) {
    auto shared = std::make_shared<Request>(std::move(request));
    state.RunStorage(
        [identity = shared->identity](storage::Database& db, const Env&) {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
            return Acted(Reply::Success(), account->userId);
        },
        [shared, done = std::move(done), next = std::move(next)](GameServer::Core& self, Outcome outcome) {
            if (!outcome.actor || !outcome.reply.IsOk()) return done(std::move(outcome));
            next(self, *shared, *outcome.actor, std::move(done));
        });
}

}  // namespace gameserver::play
