/*
 * Turns a player's look into what is shown: it picks catalogue records by id and clones their
 * templates over the panel's elements, or fetches a social picture into the image itself. The JSON
 * overload only reads the fields and passes them to the typed one, which does the work. The two
 * group references are the state between calls: through them the next setup finds the copies to
 * destroy, and the effect switch finds the copies to change.
 */
#include <game/server/UI/ProfileImagePanel.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/FBManger.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/ServerManager/ImageDownloader.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

#include <cctype>

namespace game {

namespace {

constexpr std::string_view kLog = "game.profile";

// Searches for the id first, then settles for the first non-null record. With records A and B,
// asking for B gives B and asking for C gives A; null comes back only when the list holds no
// record.
template <class Record>
std::shared_ptr<Record> FindOrFirst(const std::vector<std::shared_ptr<Record>>& records, std::string_view id) {
    for (const auto& record : records) {
        if (record && record->AssetId == id) return record;
    }
    for (const auto& record : records) {
        if (record) return record;
    }
    return nullptr;
}

// Destroys the whole object the group sits on, then clears the reference so that later calls
// cannot reach a destroyed copy. An empty group is accepted, as on the first setup.
void Drop(engine::Ref<ProfileEffectGroup>& group) {
    if (group && group->Owner()) engine::Destroy(engine::Ref<engine::SceneObject>(group->Owner()));
    group = {};
}

/// A copy of the template at `path` stretched over `parent`; its effect group, or none.
engine::Ref<ProfileEffectGroup> Place(const std::string& path, const engine::Ref<engine::SceneObject>& parent) {
    const engine::Ref<engine::SceneObject> prototype = ABResources::Load<engine::SceneObject>(path);
    if (!prototype || !parent) {
        base::Log::Warning(kLog, "no profile template \"" + path + "\"");
        return {};
    }
    const engine::Ref<engine::SceneObject> copy = engine::Clone(prototype, parent);
    if (!copy) return {};
    if (const engine::Ref<ui::Rect> rect = copy->Get<ui::Rect>()) {
        rect->StretchToParent();
        rect->SetPivot({0.5f, 0.5f});
    }
    const engine::Ref<ProfileEffectGroup> group = copy->Get<ProfileEffectGroup>();
    if (!group) base::Log::Warning(kLog, "profile template \"" + path + "\" has no effect group");
    return group;
}

/// Percent-encodes everything but unreserved characters: the id is another player's data and
/// must not change what the address points at.
std::string EscapePathPart(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // `isalnum` is undefined for negative values, and a negative `char` would also give a bad
        // index into the digits below.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high half of the byte comes first: a slash is 0x2F, so 2 and 15 give "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    return out;
}

}  // namespace

std::string ProfileImagePanel::SocialPictureUrl(std::string_view socialId) {
    if (FBManger::GraphServiceUrl.empty()) {
        base::Log::Warning(kLog, "no social picture service is set; the picture of " + std::string(socialId) +
                                     " is not fetched");
        return {};
    }
    return FBManger::GraphServiceUrl + EscapePathPart(socialId) + "/picture?type=large&access_token=" +
           FBManger::AppAccessToken;
}

// Without an image, an address or a downloader this returns early and leaves the image as it was.
void ProfileImagePanel::FetchSocialPicture(std::string_view socialId) {
    if (!profileImage) return;
    const std::string url = SocialPictureUrl(socialId);
    if (url.empty()) return;
    const engine::Ref<ImageDownloader> job = ImageDownloader::get();
    if (!job) return;
    job->into(profileImage).setCached(true).load(url).start();
}

void ProfileImagePanel::Serialize(engine::Archive& a) {
    a.Field("profileImage", profileImage);
    a.Field("profileFrameRect", profileFrameRect);
    a.Field("enableProfileEffect", enableProfileEffect);
    a.Method("SetProfileEffect", &ProfileImagePanel::SetProfileEffect);
}

void ProfileImagePanel::Setup(const base::Json& look) {
    static const base::Json none;
    const base::Json* type = base::json::Find(look, "ProfileImageType");
    // A missing type is passed on as an empty value, with `DefaultProfile` as the fallback.
    Setup(ExtentionMethods::ToEnum<ProfileImageType>(type ? *type : none, ProfileImageType::DefaultProfile),
          base::json::GetValueText(look, "ProfileImage"), base::json::GetValueText(look, "ProfileImageFrame"),
          base::json::GetValueText(look, "SocialId"));
}

void ProfileImagePanel::Setup(ProfileImageType type, std::string_view imageId, std::string_view frameId,
                              std::string_view socialId) {
    const GameData& catalogue = GameData::intance();
    // Done before the type is looked at, so that changing from a template to a social picture
    // leaves no old copy lying over the image.
    Drop(profileImageGroup);
    if (type == ProfileImageType::FBImage) {
        if (profileImage) profileImage->SetEnabled(true);
        FetchSocialPicture(socialId);
    } else {
        // Only the image component is switched off, not its object: the template copy is placed
        // under that object and would be hidden with it.
        if (profileImage) profileImage->SetEnabled(false);
        const auto record = FindOrFirst(catalogue.profileImages, imageId);
        if (record && profileImage) profileImageGroup = Place(record->profileImageObjectPath, profileImage->Owner());
        SetProfileEffect();
    }
    // The frame does not depend on the picture type, so it is replaced after either branch.
    Drop(profileFrameGroup);
    const auto frame = FindOrFirst(catalogue.profileFrames, frameId);
    if (frame && profileFrameRect) profileFrameGroup = Place(frame->profileFrameObjectPath, profileFrameRect->Owner());
}

void ProfileImagePanel::SetProfileEffect() {
    if (profileImageGroup) profileImageGroup->SetEffectEnable(enableProfileEffect);
    if (profileFrameGroup) profileFrameGroup->SetEffectEnable(enableProfileEffect);
}

}  // namespace game
