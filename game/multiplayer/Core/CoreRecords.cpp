/*
 * Turns the chat data channel's records into JSON and back, one to_json and from_json pair for
 * each record type. `ChatBox::BroadcastData` reaches the writers through `base::Json(record)`. The
 * key strings are the contract between clients: a key renamed in only one function of a pair makes
 * the other side miss that field without an error.
 */
#include <game/multiplayer/Core/CoreRecords.h>

namespace game {

using base::json::GetBool;
using base::json::GetInt;
using base::json::GetText;

void to_json(base::Json& j, const PlayerListInfo& v) {
    j = {{"userId", v.userId}, {"sceneName", v.sceneName}, {"inSession", v.inSession}};
}
// Every field is assigned, so reading into a record that was already filled overwrites its old
// values, even where the JSON lacks the key.
void from_json(const base::Json& j, PlayerListInfo& v) {
    v.userId = GetText(j, "userId");
    v.sceneName = GetText(j, "sceneName");
    v.inSession = GetBool(j, "inSession");
}

void to_json(base::Json& j, const SentChatMessage& v) { j = {{"playerName", v.playerName}, {"message", v.message}}; }
void from_json(const base::Json& j, SentChatMessage& v) {
    v.playerName = GetText(j, "playerName");
    v.message = GetText(j, "message");
}

void to_json(base::Json& j, const LobbyItem& v) {
    j = {{"displayName", v.displayName}, {"rawRoomName", v.rawRoomName}, {"sceneName", v.sceneName},
         {"playerCount", v.playerCount}, {"isVisible", v.isVisible},     {"isOpen", v.isOpen}};
}
// `playerCount` is read as an integer and the two flags as booleans, matching the types that
// to_json writes.
void from_json(const base::Json& j, LobbyItem& v) {
    v.displayName = GetText(j, "displayName");
    v.rawRoomName = GetText(j, "rawRoomName");
    v.sceneName = GetText(j, "sceneName");
    v.playerCount = GetInt(j, "playerCount");
    v.isVisible = GetBool(j, "isVisible");
    v.isOpen = GetBool(j, "isOpen");
}

void to_json(base::Json& j, const CallPlayerFunction& v) { j = {{"methodName", v.methodName}, {"methodArg", v.methodArg}}; }
void from_json(const base::Json& j, CallPlayerFunction& v) {
    v.methodName = GetText(j, "methodName");
    v.methodArg = GetText(j, "methodArg");
}

void to_json(base::Json& j, const StringIntClass& v) { j = {{"name", v.name}, {"id", v.id}, {"v", v.v}}; }
void from_json(const base::Json& j, StringIntClass& v) {
    v.name = GetText(j, "name");
    v.id = GetInt(j, "id");
    v.v = GetInt(j, "v");
}

}  // namespace game
