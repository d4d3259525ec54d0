/*
 * Reads the status, message and content out of a decoded JSON reply, looking up the key on each
 * call and falling back to a default when it is missing. A refused reply leaves a one-line note in
 * a per-thread string, to be read back on the same thread. The rest lists the socket event names
 * and starts cached picture downloads through a component whose shared instance is set on creation
 * and cleared on destruction.
 */
#include <game/server/ServerManager/WebSeviceData.h>

#include <game/server/ServerManager/ImageDownloader.h>

#include <engine/content/Archive.h>
#include <engine/render/Texture.h>
#include <engine/ui/Graphic.h>

namespace game {

std::string MyStr(const base::Json& value) { return base::json::ValueText(value); }

std::int64_t ServiceResponse::StatusCode() const {
    const base::Json* code = base::json::Find(json_, "StatusCode");
    if (code == nullptr) return 0;
    return base::json::AsInt64(*code).value_or(0);
}

std::string ServiceResponse::Message() const {
    const base::Json* message = base::json::Find(json_, "Message");
    return message == nullptr ? std::string("Message Not Found") : MyStr(*message);
}

// The fallback is static because the method returns a reference that must outlive the call. A
// value that is found belongs to json_, so keep the response alive while using it.
const base::Json& ServiceResponse::Content() const {
    static const base::Json none;
    const base::Json* content = base::json::Find(json_, "Content");
    return content == nullptr ? none : *content;
}

namespace {
thread_local std::string lastRefusal;
}  // namespace

// A reply without a usable StatusCode reads as 0, so it leaves the earlier note in place.
void ServiceResponse::NoteIfRefused(std::string_view where, const ServiceResponse& reply) {
    if (reply.StatusCode() >= 400) NoteRefusal(where, reply.StatusCode(), reply.Message());
}

// Replaces the previous note: "LOGIN", 401 and "Expired" give "LOGIN: 401 Expired", while an empty
// message gives "LOGIN: 401" with no trailing space.
void ServiceResponse::NoteRefusal(std::string_view where, std::int64_t status, std::string_view message) {
    lastRefusal = std::string(where) + ": " + std::to_string(status) + (message.empty() ? "" : " " + std::string(message));
}

const std::string& ServiceResponse::LastRefusal() { return lastRefusal; }

// A new event needs its constant, its entry here and each 58 raised, in the header too. With too
// few entries the array would still compile and end in empty names.
const std::array<std::string_view, 58>& EventName::All() {
    static constexpr std::array<std::string_view, 58> names{
        LOGIN, GET_PROFILE, ON_UNAUTHORISED_LOGIN, GET_FRIEND_LIST, INVITE_FRIEND_TO_PARTY,
        ON_PARTY_INVITATION, JOIN_PARTY, LEAVE_PARTY, PROMOTE_TO_PARTY_HOST, ON_PARTY_UPDATE_DATA,
        UPDATE_PARTY_DATA, KICK_PLAYER_FROM_PARTY, REQUEST_GAME, CANCEL_GAME_REQUEST,
        UPDATE_MATCH_MATCHING_STATUS, ON_MATCH_MATCHING_STATUS_CHANGE, UPDATE_STATE, REPORT_PLAYER_DEATH,
        REPORT_PLAYER_BIRTH, ON_UPDATE_STATE, REPORT_GAME_OVER, FIND_FRIENDS, SEND_FRIEND_REQUEST,
        RESPONSE_FRIEND_REQUEST, ON_UPDATE_PROFILE, UPDATE_DOWNLOAD_LEVELS, UPDATE_USER_DATA, SEND_MESSAGE,
        ON_RECEIVE_MESSAGE, BUY_ASSET, GIVE_REWARDS, BUY_ASSET_PACK, ON_UPDATE_SETTING, REPORT_HEALTH_CHANGE,
        REPORT_HEALTH_DAMAGE, ON_PLAYER_HEALTH_UPDATE, REPORT_PLAYER_REVIVE, ON_UPDATE_GAME_REQUEST_GROUP,
        UPDATE_MINERAL_POINTS, COLLECT_MINERAL_POINT, CUSTOM_ROOM_LIST, CUSTOM_ROOM_PUBLIC_LIST,
        CUSTOM_ROOM_CREATE, CUSTOM_ROOM_JOIN, CUSTOM_ROOM_SWITCH_TEAM, CUSTOM_ROOM_LEAVE,
        CUSTOM_ROOM_ON_UPDATE_DETAILS, CUSTOM_ROOM_KICK_PLAYER, CUSTOM_ROOM_ON_KICK_PLAYER,
        CUSTOM_ROOM_START_GAME, CUSTOM_ROOM_GET, CUSTOM_ROOM_DELETE, REQUEST_GAME_WITH_BOT,
        CLAIM_DAILY_REWARDS, REJOIN_GAME, LEAVE_GAME, GET_NEWS, SEEN_USER_NEWS,
    };
    return names;
}

void WebSeviceData::Serialize(engine::Archive& archive) { archive.Field("loadingSprite", loadingSprite); }

void WebSeviceData::OnCreate() {
    if (!intance) intance = engine::Ref<WebSeviceData>(this);
}

void WebSeviceData::OnDestroyed() {
    // A later duplicate did not take the slot in OnCreate, so its destruction must not clear it.
    if (intance.Get() == this) intance = {};
}

void WebSeviceData::downloadPic(const engine::Ref<ui::Image>& image, std::string_view imageUrl,
                                std::function<void()> onDownloaded, std::function<void()> onFailed) {
    std::shared_ptr<engine::Texture> placeholder;
    if (loadingSprite) {
        // Sprites are known by name and size only; the placeholder is a texture of that size.
        placeholder = std::make_shared<engine::Texture>(loadingSprite->Width(), loadingSprite->Height());
        placeholder->SetName(loadingSprite->Name());
    }
    const engine::Ref<ImageDownloader> job = ImageDownloader::get();
    // Without a downloader the failure is reported at once, before this call returns, and
    // onDownloaded is dropped.
    if (!job) {
        if (onFailed) onFailed();
        return;
    }
    job->into(image).load(imageUrl).setCached(true).withLoadedAction(std::move(onDownloaded));
    if (onFailed) job->withErrorAction([onFailed = std::move(onFailed)](const std::string&) { onFailed(); });
    if (placeholder) job->setLoadingPlaceholder(std::move(placeholder));
    job->start();
}

}  // namespace game
