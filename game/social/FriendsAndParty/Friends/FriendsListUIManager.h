#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

namespace game {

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

}  // namespace game
