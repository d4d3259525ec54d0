/*
 * Answers the relay's two questions, who holds a ticket and whether that user belongs in a room,
 * by looking them up in the session registry and the match rosters. It stores no answers of its
 * own, so each call reflects those two at that moment.
 */
#include "transport/RelayAccess.h"

#include <base/Log.h>


namespace gameserver::transport {
namespace {

// Longer tickets are refused before the registry is searched.
constexpr std::size_t kMaxTicket = 128;

}  // namespace

SessionAuthenticator::SessionAuthenticator(std::shared_ptr<const ActiveSessions> sessions,
                                           std::shared_ptr<const MatchRoster> rosters)
    : sessions_(std::move(sessions)), rosters_(std::move(rosters)) {}

std::optional<relay::Identity> SessionAuthenticator::Authenticate(std::string_view token) {
    if (token.empty() || token.size() > kMaxTicket) {
        base::Log::Warning("relay", "a relay ticket of the wrong shape was refused");
        return std::nullopt;
    }
    // With no registry every ticket is refused, whereas a missing roster below merely makes every
    // room an ordinary one.
    std::optional<std::string> user = sessions_ ? sessions_->UserOfTicket(token) : std::nullopt;
    if (!user) {
        base::Log::Warning("relay", "a relay ticket no live session holds was refused");
        return std::nullopt;
    }
    // The user id comes from the registry, not from the client, and CheckMatchMembership later
    // relies on it.
    return relay::Identity{std::move(*user), {}};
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
