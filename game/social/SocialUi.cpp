/*
 * Implements the shared helpers of the social screens on top of the session object,
 * GeneralFunction. Toast, click and request each look the session up anew at the call and have
 * their own way of doing without it.
 */
#include <game/social/SocialUi.h>

#include <game/server/GeneralFunction.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <engine/ui/Graphic.h>

namespace game::social {

void SetText(const engine::Ref<ui::Label>& label, std::string text) {
    if (label) label->SetText(std::move(text));
}

std::string ShowPlayer(engine::Component& row, const engine::Ref<ui::Label>& name, const engine::Ref<ProfileImagePanel>& avatar,
                       const base::Json& player, const base::Json& look) {
    std::string userId = base::json::GetValueText(player, "UserId");
    if (const auto owner = row.Owner()) owner->SetName(userId);
    if (name) {
        // Markup is switched off before the text is set, so a name such as "<b>Ben</b>" is not
        // formatted even briefly.
        name->SetRichText(false);
        name->SetText(base::json::GetValueText(player, "Name"));
    }
    if (avatar) avatar->Setup(look);
    return userId;
}

void Toast(std::string_view text) {
    if (const auto session = GeneralFunction::intance) {
        session->ShowToast(text, 2.5f, true);
    } else {
        base::Log::Info("game.social", "toast: " + std::string(text));
    }
}

void Click() {
    if (const auto session = GeneralFunction::intance) session->playBtnClick();
}

void Emit(std::string_view eventName, const base::Json& payload, std::function<void(const ServiceResponse&)> reply) {
    if (const auto session = GeneralFunction::intance) {
        session->EmitSocketEvent(eventName, payload, std::move(reply));
        return;
    }
    base::Log::Warning("game.social", "no session for " + std::string(eventName) + "; not sent");
    // Without a session the reply runs before Emit returns, so a caller must have its state ready
    // beforehand. The check is needed because calling an empty std::function throws.
    if (reply) reply(ServiceResponse(base::Json{{"StatusCode", 0}, {"Message", "No connection"}}));
}

}  // namespace game::social
