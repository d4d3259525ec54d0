#include "transport/RelayAccess.h"

#include <base/Log.h>

#include <algorithm>
#include <cctype>

namespace gameserver::transport {
namespace {

constexpr std::size_t kMaxUserId = 32;
constexpr std::size_t kMaxDeviceId = 256;

}  // namespace

std::optional<RelayToken> ParseRelayToken(std::string_view token) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view user = token.substr(0, colon);
    const std::string_view device = token.substr(colon + 1);
    if (user.empty() || user.size() > kMaxUserId ||
        !std::all_of(user.begin(), user.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    if (device.empty() || device.size() > kMaxDeviceId ||
        !std::all_of(device.begin(), device.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; })) {
        return std::nullopt;
    }
    return RelayToken{std::string(user), std::string(device)};
}

SessionAuthenticator::SessionAuthenticator(std::shared_ptr<const ActiveSessions> sessions,
                                           std::shared_ptr<const MatchRoster> rosters)
    : sessions_(std::move(sessions)), rosters_(std::move(rosters)) {}

std::optional<relay::Identity> SessionAuthenticator::Authenticate(std::string_view token) {
    const std::optional<RelayToken> parsed = ParseRelayToken(token);
    if (!parsed) {
        base::Log::Warning("relay", "a relay session token of the wrong shape was refused");
        return std::nullopt;
    }
    if (!sessions_ || !sessions_->IsBound(parsed->userId, parsed->deviceId)) {
        // the device id is a credential: the log names the user only
        base::Log::Warning("relay", "user " + parsed->userId + " has no socket session on that device");
        return std::nullopt;
    }
    return relay::Identity{parsed->userId, {}};
}

relay::Authenticator::Membership SessionAuthenticator::CheckMatchMembership(const relay::Identity& who,
                                                                           std::string_view roomName) {
    if (!rosters_) return Membership::NotAMatch;
    switch (rosters_->Check(who.userId, roomName)) {
    case MatchRoster::Answer::Member:
        return Membership::Member;
    case MatchRoster::Answer::NotMember:
        return Membership::NotMember;
    case MatchRoster::Answer::NotAMatch:
        break;
    }
    return Membership::NotAMatch;
}

}  // namespace gameserver::transport
