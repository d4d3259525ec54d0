#pragma once

#include <base/Clock.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gameserver::party {

inline constexpr std::size_t kCapacity = 5;

enum class PartyActivity { Idle, Queued, InMatch };

/// The party's choice of what to play, as "UPDATE_PARTY_DATA" sends it.
struct Selection {
    int mode = 0;
    int storyLevel = 0;
    int teamMap = 0;
    int survivalMap = 0;
    bool operator==(const Selection&) const = default;
};

struct Party {
    std::uint64_t id = 0;
    std::string host;
    std::vector<std::string> members;  ///< in join order, the host included
    Selection selection;
    PartyActivity state = PartyActivity::Idle;
};

struct Invitation {
    std::string inviter;
    std::uint64_t partyId = 0;
    base::UtcTime expires;
};

/// Every user's party, live on the logic strand. A user always belongs to exactly one party;
/// alone it hosts a party of one, made on first use with the user's own selection. Parties
/// are not stored: a restart starts everybody solo.
class Parties final {
public:
    /// The user's party, made solo with `initial` when the user has none.
    Party& Of(const std::string& userId, const Selection& initial = {});
    [[nodiscard]] const Party* Find(const std::string& userId) const;
    [[nodiscard]] Party* ById(std::uint64_t id);
    /// Moves the user out of its party into a new solo party with the old party's selection.
    /// The earliest remaining member becomes host when the host left. Returns the old party
    /// id (now without the user), or nullopt when the user was solo.
    std::optional<std::uint64_t> Leave(const std::string& userId);
    /// Moves the user (solo by now) into `target`.
    void Join(const std::string& userId, std::uint64_t target);
    /// Forgets a user entirely (account deleted or gone for good).
    void Remove(const std::string& userId);
    /// Forgets a user who is alone and idle (its party and invitations); false, and nothing
    /// changes, while the user shares a party or its party is queued or playing.
    bool ForgetSolo(const std::string& userId);

    /// Invitations per invitee, newest last; a newer one from the same inviter replaces it.
    void Invite(const std::string& invitee, Invitation invitation);
    [[nodiscard]] bool HasInvitation(const std::string& invitee, std::uint64_t partyId, base::UtcTime now) const;
    void DropInvitations(const std::string& invitee, std::uint64_t partyId);

    [[nodiscard]] std::size_t Count() const noexcept { return parties_.size(); }
    [[nodiscard]] std::size_t UserCount() const noexcept { return byUser_.size(); }

private:
    Party& MakeSolo(const std::string& userId, const Selection& selection);
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Party> parties_;
    std::map<std::string, std::uint64_t> byUser_;
    std::map<std::string, std::vector<Invitation>> invitations_;
};

}  // namespace gameserver::party
