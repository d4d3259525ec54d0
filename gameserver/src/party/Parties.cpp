/*
 * Keeps live parties and invitations in three maps: parties by id, each user's party id, and
 * invitations by invitee. The first two must agree, so a user who changes party is updated in the
 * member list and in byUser_ within the same call. A user who shares a party has to go through
 * Leave before Join, because Join clears away only a party of one. There is no locking here;
 * callers keep all calls on one strand.
 */
#include "party/Parties.h"

#include <algorithm>

namespace gameserver::party {

Party& Parties::MakeSolo(const std::string& userId, const Selection& selection) {
    Party party;
    party.id = nextId_++;
    party.host = userId;
    party.members = {userId};
    party.selection = selection;
    byUser_[userId] = party.id;
    // std::move is only a cast here, so party.id is still intact when it picks the slot.
    // References into a std::map survive other inserts and erases, so the returned one holds until
    // this party itself is erased.
    return parties_[party.id] = std::move(party);
}

// The initial selection counts only when a party is made; an existing party keeps its own. An id
// whose party is gone is treated like no party, and MakeSolo overwrites it.
Party& Parties::Of(const std::string& userId, const Selection& initial) {
    if (auto it = byUser_.find(userId); it != byUser_.end()) {
        if (auto party = parties_.find(it->second); party != parties_.end()) return party->second;
    }
    return MakeSolo(userId, initial);
}

const Party* Parties::Find(const std::string& userId) const {
    auto it = byUser_.find(userId);
    if (it == byUser_.end()) return nullptr;
    auto party = parties_.find(it->second);
    return party == parties_.end() ? nullptr : &party->second;
}

Party* Parties::ById(std::uint64_t id) {
    auto it = parties_.find(id);
    return it == parties_.end() ? nullptr : &it->second;
}

std::optional<std::uint64_t> Parties::Leave(const std::string& userId) {
    auto it = byUser_.find(userId);
    if (it == byUser_.end()) return std::nullopt;
    Party* old = ById(it->second);
    if (old == nullptr || old->members.size() <= 1) return std::nullopt;
    const std::uint64_t oldId = old->id;
    const Selection selection = old->selection;
    std::erase(old->members, userId);
    // At least one member is left, since parties of one returned above. Erasing keeps the join
    // order: when host A leaves A, B, C, B becomes host.
    if (old->host == userId) old->host = old->members.front();
    // Also points byUser_ at the new party, which completes the move.
    MakeSolo(userId, selection);
    return oldId;
}

void Parties::Join(const std::string& userId, std::uint64_t target) {
    Party* party = ById(target);
    if (party == nullptr) return;
    if (auto it = byUser_.find(userId); it != byUser_.end() && it->second != target) {
        Party* own = ById(it->second);
        // Only a party of one is erased, because it would otherwise stay behind with nobody mapped
        // to it.
        if (own != nullptr && own->members.size() <= 1) parties_.erase(it->second);
    }
    party = ById(target);
    if (std::find(party->members.begin(), party->members.end(), userId) == party->members.end()) {
        party->members.push_back(userId);
    }
    byUser_[userId] = target;
    // Only invitations to this party go; those to other parties stay open.
    DropInvitations(userId, target);
}

void Parties::Remove(const std::string& userId) {
    if (Leave(userId)) {
        // Leave gave the user a fresh solo party; that goes too.
    }
    if (auto it = byUser_.find(userId); it != byUser_.end()) {
        Party* own = ById(it->second);
        // The party goes before the map entry, since the entry holds the id needed to find it.
        if (own != nullptr && own->members.size() <= 1) parties_.erase(it->second);
        byUser_.erase(it);
    }
    invitations_.erase(userId);
}

bool Parties::ForgetSolo(const std::string& userId) {
    if (auto it = byUser_.find(userId); it != byUser_.end()) {
        const Party* own = ById(it->second);
        // Tested before anything is erased, so a refusal leaves the party and the invitations
        // untouched.
        if (own != nullptr && (own->members.size() > 1 || own->state != PartyActivity::Idle)) return false;
        parties_.erase(it->second);
        byUser_.erase(it);
    }
    invitations_.erase(userId);
    return true;
}

void Parties::Invite(const std::string& invitee, Invitation invitation) {
    auto& list = invitations_[invitee];
    // Has to run before the push, which moves the invitation and its inviter away.
    std::erase_if(list, [&](const Invitation& i) { return i.inviter == invitation.inviter; });
    list.push_back(std::move(invitation));
    // An invitee cannot be asked by more than a handful of parties that matter.
    if (list.size() > 20) list.erase(list.begin());
}

// An invitation whose expiry equals now no longer counts. Expired ones are only passed over here,
// not removed.
bool Parties::HasInvitation(const std::string& invitee, std::uint64_t partyId, base::UtcTime now) const {
    auto it = invitations_.find(invitee);
    if (it == invitations_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const Invitation& i) { return i.partyId == partyId && i.expires > now; });
}

void Parties::DropInvitations(const std::string& invitee, std::uint64_t partyId) {
    auto it = invitations_.find(invitee);
    if (it == invitations_.end()) return;
    std::erase_if(it->second, [&](const Invitation& i) { return i.partyId == partyId; });
    if (it->second.empty()) invitations_.erase(it);
}

}  // namespace gameserver::party
