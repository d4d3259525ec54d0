#pragma once

#include <net/room/RoomClient.h>

#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game::lobby {

/// The lobby widgets' bounds on what other players put in the room service. A hostile member
/// may fill every field up to the relay's own limits; the lists hold no more than this.
inline constexpr std::size_t kMaxListedRooms = 200;
/// The relay keeps at most this many properties per room or player.
inline constexpr std::size_t kMaxPropertiesKept = 1024;
/// Room names and nicknames as the relay admits them.
inline constexpr std::size_t kMaxRoomNameBytes = 128;
inline constexpr std::size_t kMaxNicknameBytes = 64;
/// Other texts of the lobby's room events (team and scene names).
inline constexpr std::size_t kMaxEventTextBytes = 128;
/// What the controller answers for a player without a voice view.
inline constexpr std::int32_t kNoVoiceView = 999999;

/// This client's room client; nullptr before it is installed.
[[nodiscard]] net::room::RoomClient* Room();
[[nodiscard]] bool IsConnected();
[[nodiscard]] bool InRoom();
[[nodiscard]] bool InLobby();
[[nodiscard]] bool IsMaster();
/// Players in the current room (0 outside one).
[[nodiscard]] int PlayerCount();
/// The current room's name; "" outside a room.
[[nodiscard]] std::string CurrentRoomName();
/// A text room property of the current room; "" when absent or not a text.
[[nodiscard]] std::string RoomText(std::string_view key);
/// The user id of the room member who sent something (its actor); "" when unknown.
[[nodiscard]] std::string UserIdOf(net::room::ActorNumber actor);
/// Whether `actor` is the room's master client now.
[[nodiscard]] bool IsMasterActor(net::room::ActorNumber actor);

// Lenient readers of event payload elements: the value when it is of a fitting kind.
[[nodiscard]] std::optional<bool> ReadBool(const net::room::Value& v);
[[nodiscard]] std::optional<std::string> ReadText(const net::room::Value& v, std::size_t maxBytes = kMaxEventTextBytes);
/// Any whole number that fits 32 bits.
[[nodiscard]] std::optional<std::int32_t> ReadInt(const net::room::Value& v);
/// A finite float, double or whole number.
[[nodiscard]] std::optional<double> ReadNumber(const net::room::Value& v);

/// A room of the lobby list that a list may show: a name within the relay's bound, counts
/// within range, no more properties than the relay keeps, and "RT" (when present) a text.
[[nodiscard]] bool IsListable(const net::room::RoomInfo& room);

}  // namespace game::lobby

namespace ui {
class Label;
}
namespace engine {
class SoundSource;
class AudioClipAsset;
struct SoundClip;
class SpriteAsset;
struct Sprite;
template <class T>
class Ref;
}  // namespace engine

namespace game::lobby {

/// The engine's clip and sprite for a content asset; nullptr for none.
/// Another player's text on a label: shown as it is, never read as markup.
void ShowPlainText(const engine::Ref<ui::Label>& label, std::string text);
/// Puts `clip` on `source` at `volume` and plays it; nothing without either.
void PlayClip(const engine::Ref<engine::SoundSource>& source, const engine::Ref<engine::AudioClipAsset>& clip, float volume);
/// How far the level load under way has come, 0..1; exactly 1 when none runs.
[[nodiscard]] float LevelLoadingProgress();

}  // namespace game::lobby
