/*
 * Gives the lobby code null-tolerant access to the room client, checked readers for values sent by
 * other players, and a few helpers for labels, sound and loading progress. The queries fetch the
 * client anew on each call and fall back to false, 0 or an empty text when there is no client or
 * no room. The readers return an empty optional for a value of the wrong kind or out of range, so
 * the caller decides whether to drop the message.
 */
#include <game/lobby/UI/Core/LobbyRoom.h>

#include <netplay/Network.h>

#include <cmath>
#include <limits>

namespace game::lobby {

net::room::RoomClient* Room() { return netplay::Network::Room(); }

bool IsConnected() {
    const auto* room = Room();
    return room && room->IsConnected();
}

bool InRoom() {
    const auto* room = Room();
    return room && room->InRoom();
}

bool InLobby() {
    const auto* room = Room();
    return room && room->InLobby();
}

// The room test comes first, so a client outside a room is not reported as master.
bool IsMaster() {
    const auto* room = Room();
    return room && room->InRoom() && room->IsMasterClient();
}

int PlayerCount() {
    const auto* room = Room();
    if (!room || !room->InRoom()) return 0;
    return static_cast<int>(room->Players().size());
}

std::string CurrentRoomName() {
    const auto* room = Room();
    if (!room || !room->InRoom() || !room->CurrentRoom()) return {};
    return room->CurrentRoom()->name;
}

std::string RoomText(std::string_view key) {
    const auto* room = Room();
    if (!room || !room->InRoom() || !room->CurrentRoom()) return {};
    const auto& properties = room->CurrentRoom()->properties;
    const auto it = properties.find(key);
    if (it == properties.end()) return {};
    // A property of another kind yields a null pointer here and ends as an empty text, the same
    // answer as for a missing key.
    const std::string* text = it->second.As<std::string>();
    return text ? *text : std::string();
}

std::string UserIdOf(net::room::ActorNumber actor) {
    const auto* room = Room();
    if (!room || !room->InRoom()) return {};
    // The lookup covers current members, so an actor that is not found gives an empty id; callers
    // that compare ids must expect that.
    const std::optional<net::room::Player> player = room->FindPlayer(actor);
    return player ? player->userId : std::string();
}

bool IsMasterActor(net::room::ActorNumber actor) {
    const auto* room = Room();
    if (!room || !room->InRoom()) return false;
    const std::optional<net::room::Player> player = room->FindPlayer(actor);
    return player && player->isMaster;
}

std::optional<bool> ReadBool(const net::room::Value& v) {
    if (const bool* b = v.As<bool>()) return *b;
    return std::nullopt;
}

std::optional<std::string> ReadText(const net::room::Value& v, std::size_t maxBytes) {
    const std::string* text = v.As<std::string>();
    // The bound counts bytes, not characters, and a longer text is refused instead of cut.
    if (!text || text->size() > maxBytes) return std::nullopt;
    return *text;
}

// Widens the four accepted integer kinds to 64 bits first, so that one range check serves them
// all.
std::optional<std::int32_t> ReadInt(const net::room::Value& v) {
    std::int64_t n = 0;
    if (const auto* b = v.As<std::uint8_t>()) {
        n = *b;
    } else if (const auto* s = v.As<std::int16_t>()) {
        n = *s;
    } else if (const auto* i = v.As<std::int32_t>()) {
        n = *i;
    } else if (const auto* l = v.As<std::int64_t>()) {
        n = *l;
    } else {
        return std::nullopt;
    }
    // An int64 of 3000000000 is above 2147483647 and gives no value, where a bare cast would
    // change the number.
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

std::optional<double> ReadNumber(const net::room::Value& v) {
    double d = 0;
    if (const auto* f = v.As<float>()) {
        d = *f;
    } else if (const auto* g = v.As<double>()) {
        // Whole numbers go through ReadInt, so one that does not fit 32 bits is refused here as
        // well.
        d = *g;
    } else if (const std::optional<std::int32_t> i = ReadInt(v)) {
        d = *i;
    } else {
        return std::nullopt;
    }
    // Infinity and NaN are refused, so callers can compare and convert the result without testing
    // for them.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool IsListable(const net::room::RoomInfo& room) {
    if (room.name.empty() || room.name.size() > kMaxRoomNameBytes) return false;
    if (room.playerCount < 0 || room.maxPlayers < 0) return false;
    if (room.lobbyProperties.size() > kMaxPropertiesKept) return false;
    const auto type = room.lobbyProperties.find("RT");
    // A room without the property still passes; only a value of another kind rules it out.
    return type == room.lobbyProperties.end() || type->second.Is<std::string>();
}

}  // namespace game::lobby

#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/content/AssetViews.h>
#include <engine/content/Asset.h>
#include <engine/render/Texture.h>
#include <engine/sound/Sound.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>

namespace game::lobby {

void ShowPlainText(const engine::Ref<ui::Label>& label, std::string text) {
    if (!label) return;
    // Markup is turned off before the text is set, so the label does not take the new text with
    // the old setting.
    label->SetRichText(false);
    label->SetText(std::move(text));
}

void PlayClip(const engine::Ref<engine::SoundSource>& source, const engine::Ref<engine::AudioClipAsset>& clip, float volume) {
    if (!source || !clip) return;
    source->SetClip(engine::ClipOf(clip));
    source->SetVolume(volume);
    source->Play();
}

float LevelLoadingProgress() {
    const auto* room = Room();
    // Only a load still under way answers here, with values below 0 raised to 0; a room progress
    // of 1 falls through to the travel check.
    if (room && room->LevelLoadProgress() < 1.0f) return std::max(0.0f, room->LevelLoadProgress());
    // A client's own travel into a scene's room loads outside the room's level sync.
    const auto& core = NetworkManager::networkManager;
    // Travel has no measured progress, so it reports 0 until it ends.
    if (core && core->IsTravelling()) return 0.0f;
    return 1.0f;
}

}  // namespace game::lobby
