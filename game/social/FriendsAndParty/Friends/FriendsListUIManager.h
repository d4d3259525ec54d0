#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <base/Json.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace engine {
class Archive;
class AudioClipAsset;
class SceneObject;
}  // namespace engine
namespace ui {
class Button;
class Label;
class TextField;
}  // namespace ui

namespace game {

class AnimPopup;
class FindFriendItem;
class FriendInviteItem;
class FriendListItem;
class FriendRequestItem;

/// The hub's social panel: the short and full friend lists, the party invitations, the friend
/// requests with their badge, and the player search. The first one created is `instance`,
/// cleared when it is destroyed.
class FriendsListUIManager : public engine::Component {
public:
    static inline thread_local engine::Ref<FriendsListUIManager> instance;

    engine::Ref<AnimPopup> fullListPopup;
    engine::Ref<ui::Button> refreshBtn;
    engine::Ref<engine::SceneObject> refreshIcon;
    engine::Ref<ui::Label> popupMessageLbl;
    engine::Ref<engine::SceneObject> messageCountObject;
    engine::Ref<ui::Label> messageCountLbl;
    engine::Ref<engine::SceneObject> messageCountIcon;
    engine::Ref<engine::SceneObject> friendListContent;
    engine::Ref<engine::SceneObject> friendListPrefab;
    engine::Ref<engine::SceneObject> friendListSmallContent;
    engine::Ref<engine::SceneObject> friendListSmallPrefab;
    int maxSmallItem = 4;
    engine::Ref<engine::SceneObject> invitaionListContent;
    engine::Ref<engine::SceneObject> inviteItemPrefab;
    engine::Ref<engine::SceneObject> friendRequestContent;
    engine::Ref<engine::SceneObject> friendRequestPrefab;
    engine::Ref<engine::AudioClipAsset> friendRequestNotification;
    engine::Ref<engine::SceneObject> findFriendContent;
    engine::Ref<engine::SceneObject> findFriendPrefab;
    engine::Ref<ui::TextField> findFriendInput;
    engine::Ref<ui::Button> findFriendBtn;
    engine::Ref<engine::SceneObject> findFriendIcon;

    std::vector<engine::Ref<FriendInviteItem>> invitaionItemList;
    std::vector<engine::Ref<FriendRequestItem>> friendRequestList;
    std::vector<engine::Ref<FriendListItem>> friendItemsList;
    std::vector<engine::Ref<FriendListItem>> friendItemSmallList;
    std::vector<engine::Ref<FindFriendItem>> findFriendItemList;
    int messageCount = 0;
    /// The search icon's path: offsets of 10 units from its rest position.
    std::vector<glm::vec3> findingAnimSpine{{0, 10, 0}, {0, 20, 0}, {10, 20, 0}, {10, 10, 0},
                                            {0, 10, 0}, {0, 20, 0}, {0, 30, 0}};

    [[nodiscard]] bool isShowFindFriend() const noexcept { return showFindFriend_; }
    [[nodiscard]] bool isFindingFriend() const noexcept { return findingFriend_; }
    [[nodiscard]] bool isRefreshingList() const noexcept { return refreshingList_; }
    /// The refreshing state; entering it asks the server for the friend list, and only a
    /// friend-list reply ends it.
    void SetRefreshingList(bool on);

    /// Invitations, friend lists and requests, in this order.
    void UpdateUI();
    void AddFriendRequest(const base::Json& requests, bool fromOnUpdateProfile);
    void AddInvitaion(const base::Json& invitation);
    void RemoveInvitaion(const engine::Ref<FriendInviteItem>& item);
    void UpdateInvitaionList();
    void UpdateFriendListItem();
    void UpdateFriendRequestList();
    /// A request row answered with 200: the row goes and the friend list is fetched again.
    void OnFriendRequestAnswered(const engine::Ref<FriendRequestItem>& item);
    void OpenFriendList();
    void CloseFriendList();
    void RefreshFriendList();
    void OnFindFriend();
    void HideFindFriend();
    void ShowMessage(const std::string& message);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void SetShowFindFriend(bool on);
    void SetFindingFriend(bool on);
    void UpdateMessageCount();
    void UpdateFriendRows(std::vector<engine::Ref<FriendListItem>>& rows, const engine::Ref<engine::SceneObject>& content,
                          const engine::Ref<engine::SceneObject>& prefab, bool fullList, std::size_t limit, std::size_t firstSibling);
    void PlayNotification();
    engine::Routine ShowFoundFriends(base::Json results);
    engine::Routine FindingIconPath();

    bool showFindFriend_ = false;
    bool findingFriend_ = false;
    bool refreshingList_ = false;
    bool badgePulsing_ = false;
    glm::vec3 findIconRest_{0.0f};
    glm::vec3 refreshIconRest_{0.0f};
};

}  // namespace game
