#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string_view>

namespace game {


struct SocketEvent;

/// The friends manager, as far as the socket session calls it.
class FriendsManager : public engine::Component {
public:
    static inline thread_local engine::Ref<FriendsManager> instance;
    /// "ON_PARTY_INVITATION": hands the invitation to the friends list.
    virtual void OnPartyInvitation(SocketEvent& event);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~FriendsManager() override = default;
};

/// The friends list screen, as far as the login reply calls it.
class FriendsListUIManager : public engine::Component {
public:
    static inline thread_local engine::Ref<FriendsListUIManager> instance;
    virtual void AddFriendRequest(const base::Json& requests, bool fromOnUpdateProfile);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~FriendsListUIManager() override = default;
};

/// The party screen, as far as the relayed emotes reach it.
class PartyUI : public engine::Component {
public:
    static inline thread_local engine::Ref<PartyUI> instance;
    virtual void OnPlayEmote(std::string_view senderUserId, const base::Json& data);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~PartyUI() override = default;
};

/// The chat popup, as far as relayed messages reach it.
class ChatPopup : public engine::Component {
public:
    static inline thread_local engine::Ref<ChatPopup> intance;
    engine::Ref<AnimPopup> popup;
    virtual void OnReceivePartyMessage(const base::Json& data);
    virtual void OnReceiveGlobalMessage(const base::Json& data);
    virtual void OnReceiveCustomRoomGlobalMessage(const base::Json& data);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~ChatPopup() override = default;
};

/// The custom-room manager, as far as the socket session and the settings fetch call it.
class CustomRoomManager : public engine::Component {
public:
    static inline thread_local engine::Ref<CustomRoomManager> instance;
    virtual void UpdateUI(const base::Json& details);
    virtual void OnKickPlayer(const base::Json& data);
    /// Rebuilds the create popup's team-size options from the settings.
    virtual void SetupCreateRoomMaxPlayerOption();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~CustomRoomManager() override = default;
};

}  // namespace game
