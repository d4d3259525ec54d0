#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string_view>

namespace game {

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

}  // namespace game
