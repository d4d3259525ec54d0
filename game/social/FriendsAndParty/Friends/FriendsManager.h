#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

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

}  // namespace game
