#pragma once

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Archive;
}  // namespace engine

namespace ui {
class Image;
}  // namespace ui

namespace game {

/// The text of a JSON value as ids, names and versions are read: a string's text without
/// carriage returns, a number's exact decimal text, "True"/"False", else the JSON text.
[[nodiscard]] std::string MyStr(const base::Json& value);

/// The paths of the web service, relative to the current server's base address.
struct APIName final {
    static constexpr std::string_view LoginURL = "auth/login";
    static constexpr std::string_view SignUpURL = "auth/register";
    static constexpr std::string_view CovertAccountToEmailPasswordURL = "auth/convert/account";
    static constexpr std::string_view UpdateProfileURL = "users/update/profile";
    static constexpr std::string_view GetUserData = "users/profile";
    static constexpr std::string_view SendFeedbackURL = "sendFeedback";
    static constexpr std::string_view LogoutURL = "auth/logout";
    static constexpr std::string_view ChangePasswordURL = "auth/password/change";
    static constexpr std::string_view ForgotPasswordEmailSendURL = "auth/password/email";
    static constexpr std::string_view ValidateEmailSendURL = "auth/email/validate";
    static constexpr std::string_view ResetPasswordURL = "auth/password/reset";
    static constexpr std::string_view DeleteAccountURL = "users/account/delete";
    static constexpr std::string_view LeaderboardsURL = "leaderboards";
    static constexpr std::string_view LeaderboardWinnersURL = "leaderboards/winners";
    static constexpr std::string_view ReportBugURL = "users/reportbug";
    static constexpr std::string_view ShareFeedbackURL = "users/feedback/store";
    static constexpr std::string_view ChecknetworkURL = "checknetwork";
    static constexpr std::string_view SettingsURL = "settings";
    static constexpr std::string_view GetAssetsURL = "assets";
};

/// A decoded reply of the web service or of a socket request.
class ServiceResponse final {
public:
    ServiceResponse() = default;
    explicit ServiceResponse(base::Json reply) : json_(std::move(reply)) {}

    /// The integer under "StatusCode"; 0 when missing or not an integer.
    [[nodiscard]] std::int64_t StatusCode() const;
    /// The text under "Message"; "Message Not Found" when missing.
    [[nodiscard]] std::string Message() const;
    /// The value under "Content"; null when missing.
    [[nodiscard]] const base::Json& Content() const;
    [[nodiscard]] const base::Json& Json() const noexcept { return json_; }

    /// Keeps `reply` as this client's last refusal when its status is 400 or more (`where`: the
    /// request or event); a scripted run that fails says what the server refused last.
    static void NoteIfRefused(std::string_view where, const ServiceResponse& reply);
    static void NoteRefusal(std::string_view where, std::int64_t status, std::string_view message);
    /// "where: status message" of the last refusal, or empty.
    [[nodiscard]] static const std::string& LastRefusal();

private:
    base::Json json_;
};

/// The socket events, each constant's value equal to its name.
struct EventName final {
    static constexpr std::string_view LOGIN = "LOGIN";
    static constexpr std::string_view GET_PROFILE = "GET_PROFILE";
    static constexpr std::string_view ON_UNAUTHORISED_LOGIN = "ON_UNAUTHORISED_LOGIN";
    static constexpr std::string_view GET_FRIEND_LIST = "GET_FRIEND_LIST";
    static constexpr std::string_view INVITE_FRIEND_TO_PARTY = "INVITE_FRIEND_TO_PARTY";
    static constexpr std::string_view ON_PARTY_INVITATION = "ON_PARTY_INVITATION";
    static constexpr std::string_view JOIN_PARTY = "JOIN_PARTY";
    static constexpr std::string_view LEAVE_PARTY = "LEAVE_PARTY";
    static constexpr std::string_view PROMOTE_TO_PARTY_HOST = "PROMOTE_TO_PARTY_HOST";
    static constexpr std::string_view ON_PARTY_UPDATE_DATA = "ON_PARTY_UPDATE_DATA";
    static constexpr std::string_view UPDATE_PARTY_DATA = "UPDATE_PARTY_DATA";
    static constexpr std::string_view KICK_PLAYER_FROM_PARTY = "KICK_PLAYER_FROM_PARTY";
    static constexpr std::string_view REQUEST_GAME = "REQUEST_GAME";
    static constexpr std::string_view CANCEL_GAME_REQUEST = "CANCEL_GAME_REQUEST";
    static constexpr std::string_view UPDATE_MATCH_MATCHING_STATUS = "UPDATE_MATCH_MATCHING_STATUS";
    static constexpr std::string_view ON_MATCH_MATCHING_STATUS_CHANGE = "ON_MATCH_MATCHING_STATUS_CHANGE";
    static constexpr std::string_view UPDATE_STATE = "UPDATE_STATE";
    static constexpr std::string_view REPORT_PLAYER_DEATH = "REPORT_PLAYER_DEATH";
    static constexpr std::string_view REPORT_PLAYER_BIRTH = "REPORT_PLAYER_BIRTH";
    static constexpr std::string_view ON_UPDATE_STATE = "ON_UPDATE_STATE";
    static constexpr std::string_view REPORT_GAME_OVER = "REPORT_GAME_OVER";
    static constexpr std::string_view FIND_FRIENDS = "FIND_FRIENDS";
    static constexpr std::string_view SEND_FRIEND_REQUEST = "SEND_FRIEND_REQUEST";
    static constexpr std::string_view RESPONSE_FRIEND_REQUEST = "RESPONSE_FRIEND_REQUEST";
    static constexpr std::string_view ON_UPDATE_PROFILE = "ON_UPDATE_PROFILE";
    static constexpr std::string_view UPDATE_DOWNLOAD_LEVELS = "UPDATE_DOWNLOAD_LEVELS";
    static constexpr std::string_view UPDATE_USER_DATA = "UPDATE_USER_DATA";
    static constexpr std::string_view SEND_MESSAGE = "SEND_MESSAGE";
    static constexpr std::string_view ON_RECEIVE_MESSAGE = "ON_RECEIVE_MESSAGE";
    static constexpr std::string_view BUY_ASSET = "BUY_ASSET";
    static constexpr std::string_view GIVE_REWARDS = "GIVE_REWARDS";
    static constexpr std::string_view BUY_ASSET_PACK = "BUY_ASSET_PACK";
    static constexpr std::string_view ON_UPDATE_SETTING = "ON_UPDATE_SETTING";
    static constexpr std::string_view REPORT_HEALTH_CHANGE = "REPORT_HEALTH_CHANGE";
    static constexpr std::string_view REPORT_HEALTH_DAMAGE = "REPORT_HEALTH_DAMAGE";
    static constexpr std::string_view ON_PLAYER_HEALTH_UPDATE = "ON_PLAYER_HEALTH_UPDATE";
    static constexpr std::string_view REPORT_PLAYER_REVIVE = "REPORT_PLAYER_REVIVE";
    static constexpr std::string_view ON_UPDATE_GAME_REQUEST_GROUP = "ON_UPDATE_GAME_REQUEST_GROUP";
    static constexpr std::string_view UPDATE_MINERAL_POINTS = "UPDATE_MINERAL_POINTS";
    static constexpr std::string_view COLLECT_MINERAL_POINT = "COLLECT_MINERAL_POINT";
    static constexpr std::string_view CUSTOM_ROOM_LIST = "CUSTOM_ROOM_LIST";
    static constexpr std::string_view CUSTOM_ROOM_PUBLIC_LIST = "CUSTOM_ROOM_PUBLIC_LIST";
    static constexpr std::string_view CUSTOM_ROOM_CREATE = "CUSTOM_ROOM_CREATE";
    static constexpr std::string_view CUSTOM_ROOM_JOIN = "CUSTOM_ROOM_JOIN";
    static constexpr std::string_view CUSTOM_ROOM_SWITCH_TEAM = "CUSTOM_ROOM_SWITCH_TEAM";
    static constexpr std::string_view CUSTOM_ROOM_LEAVE = "CUSTOM_ROOM_LEAVE";
    static constexpr std::string_view CUSTOM_ROOM_ON_UPDATE_DETAILS = "CUSTOM_ROOM_ON_UPDATE_DETAILS";
    static constexpr std::string_view CUSTOM_ROOM_KICK_PLAYER = "CUSTOM_ROOM_KICK_PLAYER";
    static constexpr std::string_view CUSTOM_ROOM_ON_KICK_PLAYER = "CUSTOM_ROOM_ON_KICK_PLAYER";
    static constexpr std::string_view CUSTOM_ROOM_START_GAME = "CUSTOM_ROOM_START_GAME";
    static constexpr std::string_view CUSTOM_ROOM_GET = "CUSTOM_ROOM_GET";
    static constexpr std::string_view CUSTOM_ROOM_DELETE = "CUSTOM_ROOM_DELETE";
    static constexpr std::string_view REQUEST_GAME_WITH_BOT = "REQUEST_GAME_WITH_BOT";
    static constexpr std::string_view CLAIM_DAILY_REWARDS = "CLAIM_DAILY_REWARDS";
    static constexpr std::string_view REJOIN_GAME = "REJOIN_GAME";
    static constexpr std::string_view LEAVE_GAME = "LEAVE_GAME";
    static constexpr std::string_view GET_NEWS = "GET_NEWS";
    static constexpr std::string_view SEEN_USER_NEWS = "SEEN_USER_NEWS";

    /// Every name, in the order above.
    static const std::array<std::string_view, 58>& All();
};

/// The scene's picture helper: cached pictures by address with the app's loading placeholder.
/// The first instance that wakes keeps `intance`; main loop only.
class WebSeviceData final : public engine::Component {
public:
    static inline thread_local engine::Ref<WebSeviceData> intance;

    engine::Ref<engine::SpriteAsset> loadingSprite;

    /// A cached picture job into `image`, showing `loadingSprite` while it loads; `onDownloaded`
    /// runs when the picture is shown, `onFailed` (when given) when it cannot be.
    void downloadPic(const engine::Ref<ui::Image>& image, std::string_view imageUrl, std::function<void()> onDownloaded,
                     std::function<void()> onFailed = nullptr);

    void Serialize(engine::Archive& archive);
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
