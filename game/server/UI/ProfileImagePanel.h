#pragma once

#include <game/core/GameManager.h>
#include <game/server/UI/ProfileEffectGroup.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <string_view>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// A player's picture in a frame, wherever a player is shown: a copy of the avatar's template
/// placed over `profileImage` and of the frame's over `profileFrameRect`.
class ProfileImagePanel final : public engine::Component {
public:
    engine::Ref<ui::Image> profileImage;
    engine::Ref<ui::Rect> profileFrameRect;
    bool enableProfileEffect = true;
    engine::Ref<ProfileEffectGroup> profileImageGroup;
    engine::Ref<ProfileEffectGroup> profileFrameGroup;

    /// A player's look as the server sends it: "ProfileImageType" (name or number),
    /// "ProfileImage", "ProfileImageFrame", "SocialId".
    void Setup(const base::Json& look);
    /// Shows that picture and frame; an id no record has shows the catalogue's first.
    void Setup(ProfileImageType type, std::string_view imageId, std::string_view frameId, std::string_view socialId);
    /// Applies `enableProfileEffect` to the placed copies.
    void SetProfileEffect();

    void Serialize(engine::Archive& archive);

    /// The social network's public picture of `socialId` (the id escaped); empty, logged, when
    /// no picture service is set.
    [[nodiscard]] static std::string SocialPictureUrl(std::string_view socialId);

private:
    /// A cached picture job into `profileImage` from the social picture service.
    void FetchSocialPicture(std::string_view socialId);
};

}  // namespace game
