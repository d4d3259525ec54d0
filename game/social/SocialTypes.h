/*
 * Defines the friend and room states together with the name tables that let one reader accept
 * either form. A JSON field is turned into text, looked up in the EnumTable of the wanted type,
 * and replaced by the caller's fallback if nothing matches.
 */
#pragma once

// The enumerations of friends and custom rooms as they travel in the server's JSON (numbers,
// read by number or member name).
#include <game/core/EnumNames.h>

#include <base/Json.h>

#include <array>
#include <string_view>

namespace game {

// The numbers are the wire values, so reordering members is harmless but renumbering them changes
// what a server message means.
enum class PlayerStatus { Offline = 0, Online = 1 };
enum class PartyStatus { InLobby = 0, InGame = 1 };
// None lies at -1 because 0 is already a real state, Requested; a zeroed value therefore does not
// mean "no relation".
enum class FriendStatus { None = -1, Requested = 0, Accepted = 1, Declined = 2, Blocked = 3 };
enum class CustomRoomStatus { None = -1, Waiting = 0, InProgress = 1, Completed = 2 };
enum class RoomType { Public = 0, Private = 1 };

template <> struct EnumTable<PlayerStatus> {
    static constexpr std::array<EnumMember<PlayerStatus>, 2> members{{{"Offline", PlayerStatus::Offline}, {"Online", PlayerStatus::Online}}};
};
template <> struct EnumTable<PartyStatus> {
    static constexpr std::array<EnumMember<PartyStatus>, 2> members{{{"InLobby", PartyStatus::InLobby}, {"InGame", PartyStatus::InGame}}};
};
template <> struct EnumTable<FriendStatus> {
    // The array size is written by hand and must grow with the enum: a sixth entry with the size
    // left at 5 does not compile.
    static constexpr std::array<EnumMember<FriendStatus>, 5> members{{{"None", FriendStatus::None},
                                                                      {"Requested", FriendStatus::Requested},
                                                                      {"Accepted", FriendStatus::Accepted},
                                                                      {"Declined", FriendStatus::Declined},
                                                                      {"Blocked", FriendStatus::Blocked}}};
};
template <> struct EnumTable<CustomRoomStatus> {
    static constexpr std::array<EnumMember<CustomRoomStatus>, 4> members{{{"None", CustomRoomStatus::None},
                                                                          {"Waiting", CustomRoomStatus::Waiting},
                                                                          {"InProgress", CustomRoomStatus::InProgress},
                                                                          {"Completed", CustomRoomStatus::Completed}}};
};
template <> struct EnumTable<RoomType> {
    static constexpr std::array<EnumMember<RoomType>, 2> members{{{"Public", RoomType::Public}, {"Private", RoomType::Private}}};
};

/// The member `key` names by number or name; `fallback` when it is missing or names none.
template <NamedEnum E>
[[nodiscard]] E EnumOf(const base::Json& object, std::string_view key, E fallback) {
    // Both a missing key and an unknown name end in value_or, so callers cannot tell the two
    // apart.
    return EnumFromText<E>(base::json::GetValueText(object, key)).value_or(fallback);
}

}  // namespace game
