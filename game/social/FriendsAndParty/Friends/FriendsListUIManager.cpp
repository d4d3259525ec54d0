/*
 * Runs the social panel by keeping rows in step with server data and choosing which lists are
 * visible. Friend records come from FriendsManager's friendJson, while invitations and requests
 * are handed in and kept as rows here. The flags for searching, finding and refreshing drive the
 * controls and icon animations, and their setters act on changes of state. While the search is
 * shown the other lists of the popup stay hidden, so code that changes that flag calls UpdateUI
 * afterwards to bring them back or keep them away.
 */
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/social/FriendsAndParty/Friends/FindFriendItem.h>
#include <game/social/FriendsAndParty/Friends/FriendInviteItem.h>
#include <game/social/FriendsAndParty/Friends/FriendListItem.h>
#include <game/social/FriendsAndParty/Friends/FriendRequestItem.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>
#include <game/social/SocialUi.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Routine.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>
#include <cstdio>

namespace game {

namespace {

// Destroys the scene object that carries the row, not just the component. A row that is already
// gone is skipped.
template <typename T>
void DestroyRow(const engine::Ref<T>& row) {
    if (row && row->Owner()) engine::Destroy(row->Owner());
}

}  // namespace

void FriendsListUIManager::Serialize(engine::Archive& archive) {
    archive.Field("fullListPopup", fullListPopup);
    archive.Field("refreshBtn", refreshBtn);
    archive.Field("refreshIcon", refreshIcon);
    archive.Field("popupMessageLbl", popupMessageLbl);
    archive.Field("messageCountObject", messageCountObject);
    archive.Field("messageCountLbl", messageCountLbl);
    archive.Field("messageCountIcon", messageCountIcon);
    archive.Field("friendListContent", friendListContent);
    archive.Field("friendListPrefab", friendListPrefab);
    archive.Field("friendListSmallContent", friendListSmallContent);
    archive.Field("friendListSmallPrefab", friendListSmallPrefab);
    archive.Field("maxSmallItem", maxSmallItem);
    archive.Field("invitaionListContent", invitaionListContent);
    archive.Field("inviteItemPrefab", inviteItemPrefab);
    archive.Field("friendRequestContent", friendRequestContent);
    archive.Field("friendRequestPrefab", friendRequestPrefab);
    archive.Field("friendRequestNotification", friendRequestNotification);
    archive.Field("findFriendContent", findFriendContent);
    archive.Field("findFriendPrefab", findFriendPrefab);
    archive.Field("findFriendInput", findFriendInput);
    archive.Field("findFriendBtn", findFriendBtn);
    archive.Field("findFriendIcon", findFriendIcon);
    archive.Method("OpenFriendList", &FriendsListUIManager::OpenFriendList);
    archive.Method("CloseFriendList", &FriendsListUIManager::CloseFriendList);
    archive.Method("RefreshFriendList", &FriendsListUIManager::RefreshFriendList);
    archive.Method("OnFindFriend", &FriendsListUIManager::OnFindFriend);
    archive.Method("HideFindFriend", &FriendsListUIManager::HideFindFriend);
}

void FriendsListUIManager::OnCreate() {
    if (!instance) instance = engine::Ref<FriendsListUIManager>(this);
    // The rest poses are read once, before a tween can move the icons, because each animation is
    // built from them and returns to them.
    if (findFriendIcon) findIconRest_ = findFriendIcon->GetTransform().LocalPosition();
    if (refreshIcon) refreshIconRest_ = refreshIcon->GetTransform().LocalEulerAngles();
    social::Show(findFriendContent, false);
}

void FriendsListUIManager::OnDestroyed() {
    // Another panel being destroyed must not clear the reference to the one in use.
    if (instance.Get() == this) instance = {};
}

// ---- Derived states -------------------------------------------------------------------------

void FriendsListUIManager::SetShowFindFriend(bool on) {
    showFindFriend_ = on;
    social::Show(findFriendContent, on);
    // Switching the search off shows none of these lists here; the UpdateUI that follows decides
    // it, since an empty list stays hidden.
    if (on) {
        social::Show(friendListContent, false);
        social::Show(invitaionListContent, false);
        social::Show(friendRequestContent, false);
    }
}

void FriendsListUIManager::SetFindingFriend(bool on) {
    const bool was = findingFriend_;
    findingFriend_ = on;
    if (findFriendInput) findFriendInput->SetInteractable(!on);
    if (findFriendBtn) findFriendBtn->SetInteractable(!on);
    if (!findFriendIcon) return;
    // Only a real change starts the routine, so repeated calls with true never run two of them on
    // the same icon.
    if (on && !was) {
        StartRoutine(FindingIconPath());
    } else if (!on && was) {
        // The running move is cancelled first, otherwise it would compete with the move back to
        // the rest position.
        engine::Tweens::Cancel(findFriendIcon);
        engine::Tweens::Start(engine::Tweens::Move(findFriendIcon, findIconRest_, 0.1f));
    }
}

engine::Routine FriendsListUIManager::FindingIconPath() {
    const engine::Ref<FriendsListUIManager> self(this);
    // One lap over the whole path takes 1.5 seconds: with the 7 default offsets each step lasts
    // about 0.21 seconds.
    const float step = 1.5f / static_cast<float>(std::max<std::size_t>(1, findingAnimSpine.size()));
    while (self && self->findingFriend_ && self->findFriendIcon) {
        for (const glm::vec3& offset : self->findingAnimSpine) {
            if (!self->findingFriend_ || !self->findFriendIcon) co_return;
            engine::Tweens::Start(engine::Tweens::Move(self->findFriendIcon, self->findIconRest_ + offset, step));
            co_await engine::Seconds(step);
        }
    }
}

void FriendsListUIManager::SetRefreshingList(bool on) {
    const bool was = refreshingList_;
    refreshingList_ = on;
    if (refreshBtn) refreshBtn->SetInteractable(!on);
    // A call made while a refresh is already waiting starts no second spin and sends no second
    // request.
    if (on && !was) {
        if (refreshIcon) {
            // 720 degrees are two full turns, so the icon ends each loop at the angle it started
            // from and the restart shows no jump.
            engine::Tweens::Start(engine::Tweens::Rotate(refreshIcon, refreshIconRest_ + glm::vec3(0, 0, 720), 0.2f)
                                      .Loops(engine::TweenLoop::Restart));
        }
        // The state waits for a friend-list reply: ask for one.
        if (FriendsManager::instance) FriendsManager::instance->UpdateFriendJson();
    } else if (!on && was && refreshIcon) {
        engine::Tweens::Cancel(refreshIcon);
        engine::Tweens::Start(engine::Tweens::Rotate(refreshIcon, refreshIconRest_, 0.01f));
    }
}

void FriendsListUIManager::UpdateMessageCount() {
    // Invitations and requests share one badge: 2 invitations and 1 request show "03". Callers
    // drop stale rows before this, or they would be counted.
    messageCount = static_cast<int>(invitaionItemList.size() + friendRequestList.size());
    social::Show(messageCountObject, messageCount > 0);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", messageCount);
    social::SetText(messageCountLbl, digits);
    if (!messageCountIcon) return;
    // The flag keeps a single pulse running while the count moves between positive values, for
    // example from 1 to 3.
    if (messageCount > 0 && !badgePulsing_) {
        badgePulsing_ = true;
        engine::Tweens::Start(engine::Tweens::Scale(messageCountIcon, glm::vec3(1.2f), 0.5f).Loops(engine::TweenLoop::PingPong));
    } else if (messageCount == 0 && badgePulsing_) {
        badgePulsing_ = false;
        engine::Tweens::Cancel(messageCountIcon);
        // A cancelled pulse can stop anywhere between scale 1 and 1.2, so the normal size is set
        // by hand.
        messageCountIcon->GetTransform().SetLocalScale(glm::vec3(1.0f));
    }
}

void FriendsListUIManager::PlayNotification() { GameManager::PlaySFXSound(engine::ClipOf(friendRequestNotification), 1); }

// ---- Lists ----------------------------------------------------------------------------------

void FriendsListUIManager::UpdateUI() {
    UpdateInvitaionList();
    UpdateFriendListItem();
    UpdateFriendRequestList();
}

void FriendsListUIManager::AddInvitaion(const base::Json& invitation) {
    const std::string inviter = base::json::GetValueText(base::json::GetObject(invitation, "InviterUser"), "UserId");
    // Each inviter has at most one row. If the same player invites again from another party, the
    // existing row just leads to the new host.
    const auto same = std::find_if(invitaionItemList.begin(), invitaionItemList.end(),
                                   [&](const engine::Ref<FriendInviteItem>& row) { return row && row->userId == inviter; });
    if (same != invitaionItemList.end()) {
        (*same)->partyHostUserId = base::json::GetValueText(invitation, "PartyHostUserId");
    } else {
        const auto row = social::MakeRow<FriendInviteItem>(inviteItemPrefab, invitaionListContent);
        row->SetData(invitation);
        invitaionItemList.push_back(row);
    }
    // Also drops the invitation at once if it leads to the party the player is already in.
    UpdateInvitaionList();
    PlayNotification();
}

void FriendsListUIManager::RemoveInvitaion(const engine::Ref<FriendInviteItem>& item) {
    // The item passed in must not be a reference to an element of this list, because erasing would
    // change it before DestroyRow uses it.
    std::erase_if(invitaionItemList, [&](const engine::Ref<FriendInviteItem>& row) { return row.Get() == item.Get(); });
    DestroyRow(item);
    UpdateInvitaionList();
}

void FriendsListUIManager::UpdateInvitaionList() {
    const std::string host = GameManager::PartyHostUserId();
    // An invitation into the current party has nothing left to offer, so its row is destroyed and
    // erased in one pass. Rows whose object is already gone are erased as well.
    std::erase_if(invitaionItemList, [&](const engine::Ref<FriendInviteItem>& row) {
        if (row && row->partyHostUserId != host) return false;
        DestroyRow(row);
        return true;
    });
    social::Show(invitaionListContent, !invitaionItemList.empty() && !showFindFriend_);
    UpdateMessageCount();
}

void FriendsListUIManager::AddFriendRequest(const base::Json& requests, bool fromOnUpdateProfile) {
    if (!requests.is_array()) return;
    // Compared before rows are added, and by count alone: 3 requests against 2 rows play the
    // sound, while 3 against 3 stay silent even if one requester is new.
    if (requests.size() > friendRequestList.size() && fromOnUpdateProfile) PlayNotification();
    for (const base::Json& request : requests) {
        const std::string userId = base::json::GetValueText(request, "UserId");
        // Rows are matched by this id, so a record without one could not be found again.
        if (userId.empty()) continue;
        auto row = std::find_if(friendRequestList.begin(), friendRequestList.end(),
                                [&](const engine::Ref<FriendRequestItem>& r) { return r && r->userId == userId; });
        if (row != friendRequestList.end()) {
            (*row)->SetData(request);
            continue;
        }
        const auto made = social::MakeRow<FriendRequestItem>(friendRequestPrefab, friendRequestContent);
        made->SetData(request);
        friendRequestList.push_back(made);
    }
    // This method adds and refreshes rows but removes none for requests missing from the array;
    // answered ones leave through OnFriendRequestAnswered.
    UpdateFriendRequestList();
}

void FriendsListUIManager::UpdateFriendRequestList() {
    std::erase_if(friendRequestList, [](const engine::Ref<FriendRequestItem>& row) { return !row; });
    social::Show(friendRequestContent, !friendRequestList.empty() && !showFindFriend_);
    UpdateMessageCount();
}

void FriendsListUIManager::OnFriendRequestAnswered(const engine::Ref<FriendRequestItem>& item) {
    std::erase_if(friendRequestList, [&](const engine::Ref<FriendRequestItem>& row) { return row.Get() == item.Get(); });
    DestroyRow(item);
    // Fetches the list again so that a newly accepted friend can appear in it.
    SetRefreshingList(true);
    UpdateFriendRequestList();
}

// Matches rows to friend records by UserId so that existing rows survive a refresh. Rows still
// wanted move from `rows` to `kept`, and what remains is destroyed: rows A, B, C with records C,
// A, D reuse C and A, create D and destroy B. The caller must have checked that FriendsManager
// exists and friendJson is an array.
void FriendsListUIManager::UpdateFriendRows(std::vector<engine::Ref<FriendListItem>>& rows,
                                            const engine::Ref<engine::SceneObject>& content,
                                            const engine::Ref<engine::SceneObject>& prefab, bool fullList, std::size_t limit,
                                            std::size_t firstSibling) {
    const base::Json& friends = FriendsManager::instance->friendJson;
    std::vector<engine::Ref<FriendListItem>> kept;
    for (std::size_t i = 0; i < friends.size() && i < limit; ++i) {
        const base::Json& record = friends[i];
        const std::string userId = base::json::GetValueText(record, "UserId");
        auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const engine::Ref<FriendListItem>& row) { return row && row->userId == userId; });
        engine::Ref<FriendListItem> row;
        if (found != rows.end()) {
            row = *found;
            // Taking the row out keeps it from the final clean-up and from being matched a second
            // time by a duplicate id.
            rows.erase(found);
        } else {
            row = social::MakeRow<FriendListItem>(prefab, content);
        }
        // Must precede SetData, which reads it for the state line and the invite button.
        row->isFullListItem = fullList;
        row->SetData(record);
        // Puts the rows in the server's order after the children that come first in the content:
        // with firstSibling 1, friend 0 goes to index 1 and child 0 keeps its place.
        if (row->Owner()) row->Owner()->GetTransform().SetSiblingIndex(i + firstSibling);
        kept.push_back(row);
    }
    for (const auto& gone : rows) DestroyRow(gone);
    rows = std::move(kept);
}

void FriendsListUIManager::UpdateFriendListItem() {
    // No list has arrived yet, so ask for one. A successful reply stores an array and calls this
    // method again, which then passes this check.
    if (!FriendsManager::instance || !FriendsManager::instance->friendJson.is_array()) {
        SetRefreshingList(true);
        return;
    }
    UpdateFriendRows(friendItemsList, friendListContent, friendListPrefab, true, SIZE_MAX, 1);
    social::Show(friendListContent, !showFindFriend_);
    // A negative maxSmallItem counts as 0; cast directly to size_t it would become a huge limit.
    UpdateFriendRows(friendItemSmallList, friendListSmallContent, friendListSmallPrefab, false,
                     static_cast<std::size_t>(std::max(0, maxSmallItem)), 2);
}

// ---- The full list and the search -------------------------------------------------------------

void FriendsListUIManager::ShowMessage(const std::string& message) { social::SetText(popupMessageLbl, message); }

void FriendsListUIManager::OpenFriendList() {
    ShowMessage("");
    SetShowFindFriend(false);
    // The request is sent first, then UpdateUI fills the popup from the list already held, so the
    // player sees the known friends until the reply comes.
    SetRefreshingList(true);
    UpdateUI();
    if (fullListPopup) fullListPopup->Open();
}

void FriendsListUIManager::CloseFriendList() {
    if (fullListPopup) fullListPopup->Close();
}

void FriendsListUIManager::RefreshFriendList() {
    // A refresh that is already waiting sends nothing more.
    if (refreshingList_) return;
    SetRefreshingList(true);
}

void FriendsListUIManager::OnFindFriend() {
    const std::string typed = findFriendInput ? findFriendInput->Text() : std::string();
    // Trimming serves only this test: blank input closes the search, while other text is sent
    // exactly as typed.
    if (base::Trim(typed).empty()) {
        HideFindFriend();
        return;
    }
    SetShowFindFriend(true);
    SetFindingFriend(true);
    UpdateUI();
    // Old results are hidden rather than destroyed, because ShowFoundFriends fills the same rows
    // again.
    for (const auto& row : findFriendItemList) social::Show(row, false);
    ShowMessage("Finding Friend . . .");
    const engine::Ref<FriendsListUIManager> self(this);
    social::Emit("FIND_FRIENDS", base::Json{{"Search", base::Json{{"Name", typed}}}}, [self](const ServiceResponse& reply) {
        if (!self) return;
        if (reply.StatusCode() == 200) {
            self->StartRoutine(self->ShowFoundFriends(base::json::GetArray(reply.Content(), "Friends")));
            return;
        }
        self->ShowMessage("");
        self->HideFindFriend();
        social::Toast(reply.Message());
    });
}

// Takes the results by value, since the routine waits and must not depend on data held by the
// reply.
engine::Routine FriendsListUIManager::ShowFoundFriends(base::Json results) {
    const engine::Ref<FriendsListUIManager> self(this);
    // However fast the reply is, the finding state with its locked input lasts at least this
    // second.
    co_await engine::Seconds(1);
    if (!self) co_return;
    self->SetFindingFriend(false);
    const std::size_t count = results.is_array() ? results.size() : 0;
    self->ShowMessage(count == 0 ? "No Friends Found!" : "");
    for (std::size_t i = 0; i < count; ++i) {
        // Rows are created only when the pool is too short: 3 rows and 5 results make 2 more,
        // while 2 results leave the third row hidden.
        if (i >= self->findFriendItemList.size()) {
            self->findFriendItemList.push_back(social::MakeRow<FindFriendItem>(self->findFriendPrefab, self->findFriendContent));
        }
        const auto& row = self->findFriendItemList[i];
        row->SetData(results[i]);
        social::Show(row, true);
    }
}

void FriendsListUIManager::HideFindFriend() {
    if (findFriendInput) findFriendInput->SetText("");
    // The flag must be off before UpdateUI, which tests it to show the lists again.
    SetShowFindFriend(false);
    SetFindingFriend(false);
    UpdateUI();
}

}  // namespace game
