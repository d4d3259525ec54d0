/*
 * Turns the game's settings, profile and session texts into encrypted preference entries, builds
 * links from a settings file, and passes events and crash keys to the services. Most stored
 * accessors are generated by macros that go through small typed helpers to MyEncryptor(), whose
 * first use on a thread fixes its key, so the server must be chosen before any stored property is
 * touched. Some setters also send a crash key. Cloud and crash calls go through CallCloud, which
 * either runs them or appends them to a shared queue. Sound and vibration calls read the stored
 * switches each time before acting.
 */
#include <game/core/GameManager.h>

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/DevTestObject.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/platform/Device.h>
#include <engine/platform/Files.h>
#include <engine/platform/Preferences.h>
#include <services/Services.h>

#include <memory>

namespace game {
namespace {

constexpr std::string_view kContext = "game.core";

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Asks the current server on every call, so a change of server affects the next report, unlike the
// cipher key, which stays fixed.
bool AnalyticsEnabled() { return ServerManager::serverManager().currentServer().enableAnalytics; }

// The fallback becomes 1 or 0 so that a missing entry passes through the same test as a stored
// one. With a fallback of true, a missing entry gives 1 and reads true, while a damaged entry
// gives 0 and reads false.
bool GetBool(std::string_view key, bool fallback) {
    return GameManager::MyEncryptor().GetInt(key, fallback ? 1 : 0) == 1;
}
void SetBool(std::string_view key, bool value) { GameManager::MyEncryptor().SetInt(key, value ? 1 : 0); }

// The enumerators' numbers are the saved format, so renumbering an enum changes the meaning of
// entries already on devices. The cast has no range check: a stored number without an enumerator
// comes back unchanged. A damaged entry gives 0 whatever the fallback, which for GameMode is
// StoryMode.
template <typename E>
E GetEnum(std::string_view key, E fallback) {
    return static_cast<E>(GameManager::MyEncryptor().GetInt(key, static_cast<int>(fallback)));
}
template <typename E>
void SetEnum(std::string_view key, E value) {
    GameManager::MyEncryptor().SetInt(key, static_cast<int>(value));
}

std::string GetText(std::string_view key, std::string_view fallback) {
    return GameManager::MyEncryptor().GetString(key, fallback);
}
void SetText(std::string_view key, std::string_view value) { GameManager::MyEncryptor().SetString(key, value); }

// The fallback is JSON text, not a value, and is parsed like a stored entry: "[]" gives an empty
// array. Each read returns a fresh object, so a caller who changes it must pass it back to the
// setter to keep the change.
base::Json GetJson(std::string_view key, std::string_view fallback) {
    return base::json::Parse(GameManager::MyEncryptor().GetString(key, fallback));
}
void SetJson(std::string_view key, const base::Json& value) {
    GameManager::MyEncryptor().SetString(key, base::json::Dump(value));
}

// Runs a cloud-service call now, or queues it behind the waiting ones while the start-up
// check runs, so the calls keep their order.
void CallCloud(std::function<void()> call) {
    if (GameManager::IsServiceDependenciesChecking) {
        // A queued call can run after its caller has returned, so the lambdas passed in own copies
        // of their texts instead of holding a string_view.
        GameManager::PendingServiceActions.push_back(std::move(call));
        return;
    }
    // This path does not look at the queue. The order therefore holds only if the waiting calls
    // have been run before the next call arrives with the flag cleared.
    call();
}

// Reads and parses the file anew on each call, so callers should not use it in a per-frame path.
std::string BuildSetting(std::string_view field) {
    const std::filesystem::path path =
        engine::App::ContentFolder() / "Resources" / std::string(ServerDetail::kBuildSettingsFile);
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(path);
    // An unreadable file gives the same empty text that the link builders below take to mean "not
    // configured".
    if (!text) return {};
    return base::json::GetText(base::json::Parse(text.value), field);
}

}  // namespace

// ---- Cipher -------------------------------------------------------------------------------

const SecureEncryptor::Iv& GameManager::IV() {
    thread_local const SecureEncryptor::Iv iv{};
    return iv;
}

// The lambda runs once per thread, on the first call; the returned reference stays valid until
// that thread ends.
const SecureEncryptor& GameManager::MyEncryptor() {
    thread_local const std::unique_ptr<SecureEncryptor> encryptor = [] {
        // Reading any stored property, even isVibrate(), is enough to reach this line and fix the
        // key. The server lookup runs inside the variable's initialiser, so it must not read a
        // stored property itself: re-entering that initialisation is undefined behaviour.
        const std::string key = ServerManager::serverManager().currentServer().GetEncryptionKey();
        auto made = std::make_unique<SecureEncryptor>(key, IV());
        // Never store preferences under the key of an empty text: they would not open later.
        if (key.empty()) made->CloseStore();
        return made;
    }();
    return *encryptor;
}

// ---- Stored properties --------------------------------------------------------------------

#define SF_STORED_BOOL(name, key, fallback)                          \
    bool GameManager::name() { return GetBool(key, fallback); }      \
    void GameManager::name(bool value) { SetBool(key, value); }
// The crash key is sent by the setter alone; reading a saved value reports nothing. Its name may
// differ from the preference key: isBGMusic is stored as "isBGMusic" and reported as "BGMusic".
#define SF_STORED_BOOL_CRASH(name, key, fallback, crashKey)          \
    bool GameManager::name() { return GetBool(key, fallback); }      \
    void GameManager::name(bool value) {                             \
        SetBool(key, value);                                         \
        SetCrashCustomKey(crashKey, TrueFalse(value));               \
    }
#define SF_STORED_INT(name, key, fallback)                                          \
    int GameManager::name() { return MyEncryptor().GetInt(key, fallback); }         \
    void GameManager::name(int value) { MyEncryptor().SetInt(key, value); }
#define SF_STORED_ENUM(Type, name, key, fallback)                    \
    Type GameManager::name() { return GetEnum(key, fallback); }      \
    void GameManager::name(Type value) { SetEnum(key, value); }
#define SF_STORED_TEXT(name, key, fallback)                              \
    std::string GameManager::name() { return GetText(key, fallback); }   \
    void GameManager::name(std::string_view value) { SetText(key, value); }
#define SF_STORED_JSON(name, key, fallback)                                      \
    base::Json GameManager::name() { return GetJson(key, fallback); }            \
    void GameManager::name(const base::Json& value) { SetJson(key, value); }

// The quoted key, not the accessor's name, locates the saved value. Correcting a key to match its
// accessor, such as "Scope4xValue" for Scope3xValue, would make existing entries look missing and
// read as the default.
SF_STORED_BOOL_CRASH(isBGMusic, "isBGMusic", true, "BGMusic")
SF_STORED_BOOL_CRASH(isSfxEffects, "isSfxEffects", true, "SfxEffect")
SF_STORED_BOOL_CRASH(isShadows, "isShadows", true, "isShadows")
SF_STORED_BOOL(isVibrate, "isVibrate", true)
SF_STORED_BOOL(isLogin, "isLogin", false)
SF_STORED_BOOL_CRASH(isRemoveAds, "isRemoveAds", false, "IsRemoveAds")
SF_STORED_BOOL(isQualitySettingUpdated, "isQualitySettingUpdated", false)
SF_STORED_BOOL(IsShowChangeMapPopup, "IsShowChangeMapPopup", false)
SF_STORED_BOOL(IsInGameLoadoutSuggestionShow, "IsInGameLoadoutSuggestionShow", false)
SF_STORED_BOOL(IsMineralModeUnlockedShowed, "IsMineralModeUnlockedShowed", false)
SF_STORED_BOOL(isShowJoinUsPopupDisplayed, "IsShowJoinUsPopup", false)
SF_STORED_BOOL(isRateUsGiven, "IsRateUsGiven", false)
SF_STORED_BOOL(isRateUsShowAtGameOver, "isRateUsShowAtGameOver", false)
SF_STORED_BOOL(isStoryWatched, "isStoryWatched", false)
SF_STORED_BOOL(isProPlayer, "isProPlayer", false)
SF_STORED_BOOL(isMultiplayerTutorialShowed, "IsMultiplayerTutorialShowed", false)
SF_STORED_BOOL(isGunSkinTutorialShowed, "IsGunSkinTutorialShowed", false)
SF_STORED_BOOL(isClothTutorialShowed, "IsClothTutorialShowed", false)
SF_STORED_BOOL(isCharacterTutorialShowed, "IsCharecterTutorialShowed", false)
SF_STORED_BOOL(isTutorialPlayed, "isTutorialPlayed", false)
SF_STORED_BOOL(isMissionModeTutorialShowed, "isMissionModeTutorialShowed", false)
SF_STORED_BOOL(notShowControllerInfoNextTime, "notShowControllerInfoNextTime", false)

SF_STORED_ENUM(ProfileImageType, profileImageType, "profileImageType", ProfileImageType::DefaultProfile)
SF_STORED_ENUM(LoginType, UserLoginType, "UserLoginType", LoginType::Guest)
SF_STORED_ENUM(GameMode, currentGameMode, "currentGameMode", GameMode::StoryMode)
SF_STORED_INT(SelectedBGMIndex, "SelectedBGMIndex", 0)
SF_STORED_INT(HomeSceneVisitLastExecuted, "HomeSceneVisitLastExecuted", -1)
SF_STORED_INT(rewardedXpLevelNo, "rewardedXpLevelNo", 1)
SF_STORED_INT(Camera3rdPValue, "Camera3rdPValue", DefaultCamera3rdPValue)
SF_STORED_INT(ScopeRedDotValue, "ScopeRedDotValue", DefaultScopeRedDotValue)
SF_STORED_INT(Scope3xValue, "Scope4xValue", DefaultScope3xValue)
SF_STORED_INT(Scope8xValue, "Scope8xValue", DefaultScope8xValue)

SF_STORED_TEXT(profileImageId, "profileImageId", defaultProfileImageId)
SF_STORED_TEXT(profileFrameId, "profileFrameId", defaultProfileFrameId)
SF_STORED_TEXT(UserSocialId, "UserSocialId", "")
SF_STORED_TEXT(PlayerName, "PlayerName", "")
SF_STORED_TEXT(UserId, "UserId", "-1")
SF_STORED_TEXT(UserEmail, "UserEmail", "")
SF_STORED_TEXT(LoginToken, "LoginToken", "")
SF_STORED_TEXT(GuestLoginToken, "GuestLoginToken", "")
SF_STORED_TEXT(RoomId, "RoomId", "")
SF_STORED_TEXT(NotificationToken, "NotificationTocken", "7hq2wkx9m")

SF_STORED_JSON(settingJson, "settingJson", "{}")
SF_STORED_JSON(assetsJson, "assetsJson", "")
SF_STORED_JSON(PartyPlayersJson, "PartyPlayersJson", "[]")

#undef SF_STORED_BOOL
#undef SF_STORED_BOOL_CRASH
#undef SF_STORED_INT
#undef SF_STORED_ENUM
#undef SF_STORED_TEXT
#undef SF_STORED_JSON

std::string GameManager::TakeStoredPassword() {
    const SecureEncryptor& cipher = MyEncryptor();
    // This must name the same entry that GetString reads below, because the existence check and
    // the deletion work on the raw preference, past the cipher.
    const std::string entry = cipher.EntryName("_String_", "UserPassword");
    if (!engine::Preferences::HasKey(entry)) return {};
    // The text has to be read before the entry goes. A damaged entry reads as empty and is still
    // deleted, and a second call finds no entry and returns empty.
    std::string password = cipher.GetString("UserPassword", "");
    engine::Preferences::DeleteKey(entry);
    // Saves straight away, so the removal does not wait for some later save.
    engine::Preferences::Save();
    return password;
}

int GameManager::HomeSceneVisitCount() { return MyEncryptor().GetInt("HomeSceneVisitCount", 1); }
void GameManager::HomeSceneVisitCount(int value) {
    // 199999 is stored as it is and 200000 becomes 100, so the count stays bounded without falling
    // back to the low numbers of the first visits. Negative values pass unchanged.
    MyEncryptor().SetInt("HomeSceneVisitCount", value >= 200000 ? 100 : value);
}

GameQualitySettings GameManager::gameQualitySetting() {
    return GetEnum("gameQualitySetting", GameQualitySettings::Low);
}
void GameManager::gameQualitySetting(GameQualitySettings value) {
    SetEnum("gameQualitySetting", value);
    // The store keeps the number and the crash key gets the name: Medium is saved as 1 and
    // reported as "Medium".
    SetCrashCustomKey("QualitySetting", EnumName(value));
}

GameFPSSettings GameManager::gameFPSSetting() { return GetEnum("gameFPSSetting", GameFPSSettings::Low); }
void GameManager::gameFPSSetting(GameFPSSettings value) {
    SetEnum("gameFPSSetting", value);
    SetCrashCustomKey("FPSSetting", EnumName(value));
}

std::int64_t GameManager::HighestEnemyKill() { return MyEncryptor().GetLong("HighestEnemyKill", 0); }
void GameManager::HighestEnemyKill(std::int64_t value) { MyEncryptor().SetLong("HighestEnemyKill", value); }

// The device identifier is fetched on every call, even when an entry exists, and reading it does
// not store it.
std::string GameManager::DeviceId() { return GetText("DeviceId", engine::Device::UniqueId()); }
void GameManager::DeviceId(std::string_view value) { SetText("DeviceId", value); }

std::string GameManager::PartyHostUserId() { return GetText("PartyHostUserId", UserId()); }
void GameManager::PartyHostUserId(std::string_view value) { SetText("PartyHostUserId", value); }

bool GameManager::isCurrentGameTeamDeathMatch() {
    // Read once into a local, since each getter call goes back to the encrypted store.
    const GameMode mode = currentGameMode();
    return mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode;
}

// With no stored host id, PartyHostUserId() falls back to UserId(), so both sides are equal and
// the player counts as host. This holds even before sign-in, when both read "-1".
bool GameManager::isMyPlayerHost() { return UserId() == PartyHostUserId(); }

// ---- Plain preferences as observables -----------------------------------------------------

ChangebleValue<bool>& GameManager::IsAutoShoot() {
    // The preference is read once per thread, and a missing entry gives 1, so auto-shoot starts
    // on. Afterwards the observable holds the value: a direct write to "_autoShoot" would go
    // unnoticed here. These four settings bypass MyEncryptor(), so using them does not fix the
    // cipher key.
    thread_local ChangebleValue<bool> value(engine::Preferences::GetInt("_autoShoot", 1) == 1, [](const bool& v) {
        engine::Preferences::SetInt("_autoShoot", v ? 1 : 0);
        SetCrashCustomKey("AutoShoot", TrueFalse(v));
    });
    return value;
}

ChangebleValue<bool>& GameManager::IsGyroEnable() {
    // A missing entry gives 0, so the gyroscope starts off.
    thread_local ChangebleValue<bool> value(engine::Preferences::GetInt("_isGyroEnable", 0) == 1, [](const bool& v) {
        engine::Preferences::SetInt("_isGyroEnable", v ? 1 : 0);
        SetCrashCustomKey("GyroEnable", TrueFalse(v));
    });
    return value;
}

ChangebleValue<float>& GameManager::GyroSensitivity() {
    thread_local ChangebleValue<float> value(engine::Preferences::GetFloat("_GyroSensitivity", DefaultGyroSensitivity),
                                             [](const float& v) { engine::Preferences::SetFloat("_GyroSensitivity", v); });
    return value;
}

ChangebleValue<float>& GameManager::CameraSpeedAcceleration() {
    thread_local ChangebleValue<float> value(
        engine::Preferences::GetFloat("_cameraSpeedAcceleration", DefaultCameraSpeedAcceleration),
        [](const float& v) { engine::Preferences::SetFloat("_cameraSpeedAcceleration", v); });
    return value;
}

// ---- Derived ------------------------------------------------------------------------------

std::string GameManager::RoomSceneName() {
    const GameData& data = GameData::intance();
    if (currentGameMode() == GameMode::StoryMode) {
        // A null level leaves the whole if-chain and reaches the error below, as a null map does
        // in the other branches.
        if (const engine::Ref<Level> level = data.currentStoryLevel()) return level->levelScene;
    } else if (isCurrentGameTeamDeathMatch()) {
        if (const DeathMatchMap* map = data.currentDeathMatchMap()) return map->mapScene;
    } else if (const DeathMatchMap* map = data.currentSurvivalModeMap()) {
        // The last branch takes SurvivalMode and also any stored number that matches no
        // enumerator.
        return map->mapScene;
    }
    base::Log::Error(kContext, "the catalogue has no level or map for the chosen mode");
    return {};
}

PlayerLevelXPInfo GameManager::currentXPLevelInfo() { return GameData::intance().GetPlayerLevelXPInfo(currentXPLevelNo); }

std::string GameManager::AppVersion() { return engine::App::Version(); }

std::string GameManager::AppVersionMajor() {
    const std::string version = AppVersion();
    const std::size_t point = version.rfind('.');
    // "1.4.2" gives "1.4", "1.4" gives "1", and "7" stays "7".
    return point == std::string::npos ? version : version.substr(0, point);
}

// A link whose base is not configured reads empty rather than as a bare path.
std::string GameManager::storeURL() {
    const std::string base = BuildSetting("storeDetailsURL");
    // Starts the query string itself, so the configured base must not already contain one.
    return base.empty() ? std::string() : base + "?id=" + engine::App::Identifier();
}

std::string GameManager::inviteURL() {
    const std::string base = BuildSetting("inviteBaseURL");
    // The text ends in an empty parameter, so an invite value can be appended directly.
    return base.empty() ? std::string() : base + "?i=";
}

std::string GameManager::PrivacyPolicyURL() {
    const std::string site = BuildSetting("companySiteURL");
    // The added path brings its own slash, so the configured site address should not end in one;
    // TermsConditionURL() relies on the same rule.
    return site.empty() ? std::string() : site + "/privacy-policy";
}

std::string GameManager::sessionRecorderKey() { return BuildSetting("sessionRecorderKey"); }

std::string GameManager::TermsConditionURL() {
    const std::string site = BuildSetting("companySiteURL");
    return site.empty() ? std::string() : site + "/terms-condition";
}

namespace {
thread_local bool developerSwitch = false;
}  // namespace

bool GameManager::isDeveloper() { return developerSwitch; }

void GameManager::isDeveloper(bool value) {
    // Stored before the refreshes below, so that code reading isDeveloper() during them sees the
    // new value. It is also kept when the thread has no client and the method returns early.
    developerSwitch = value;
    if (engine::Client::Current() == nullptr) return;  // no scenes on this thread
    for (const engine::Ref<DevTestObject>& object : engine::FindObjectsOfType<DevTestObject>(true)) {
        if (object) object->UpdateObject(value);
    }
    if (const engine::Ref<HomeScene> hub = HomeScene::instance) hub->UpdateUI();
}

// ---- Analytics, crash keys, feedback ------------------------------------------------------

std::string GameManager::DictionaryText(const EventData& data) {
    std::string text = "{";
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The separator goes before every pair but the first: no pairs give "{}", two give "{a=1,
        // b=2}". Nothing is escaped, so a value containing ", " or "=" cannot be split back
        // reliably.
        if (i > 0) text += ", ";
        text += data[i].first + "=" + data[i].second;
    }
    return text + "}";
}

void GameManager::ReportEvent(std::string_view eventName, std::string_view value) {
    base::Log::Info(kContext, "ReportEvent: " + std::string(eventName) + " : " + std::string(value));
    // Checked after the log line, so events still appear in the log when analytics is off.
    if (!AnalyticsEnabled()) return;
    // The event name doubles as the property name: "LevelUp" with "3" is sent as the single pair
    // LevelUp = 3.
    const services::TextPairs properties{{std::string(eventName), std::string(value)}};
    services::Services::Product().Track(eventName, properties);
    services::Services::Game().DesignEvent(eventName, services::ToJson(properties));
    // Just the cloud call may be queued; the other services are called at once.
    CallCloud([name = std::string(eventName), properties] { services::Services::Cloud().LogEvent(name, properties); });
    services::Services::Recorder().CustomEvent(eventName, value);
}

void GameManager::ReportEventWithData(std::string_view eventName, const EventData& data) {
    const std::string text = DictionaryText(data);
    base::Log::Info(kContext, "Report Event : " + std::string(eventName) + " : " + text);
    if (!AnalyticsEnabled()) return;
    services::Services::Product().Track(eventName, data);
    services::Services::Game().DesignEvent(eventName, services::ToJson(data));
    CallCloud([name = std::string(eventName), data] { services::Services::Cloud().LogEvent(name, data); });
    // The recorder takes one text as its value, so it gets the flattened form used for the log,
    // while the others get the pairs.
    services::Services::Recorder().CustomEvent(eventName, text);
}

void GameManager::ReportEventWithData(std::string_view eventName, const base::Json& data) {
    EventData entries;
    // Anything but an object, such as null or an array, leaves the list empty, and the event is
    // still reported with "{}".
    if (data.is_object()) {
        for (const auto& [key, value] : data.items()) entries.emplace_back(key, base::json::Dump(value));
    }
    // The argument is an EventData, so this picks the overload above rather than calling itself.
    ReportEventWithData(eventName, entries);
}

void GameManager::SetAnalyticsUserID() {
    // With analytics off, this also skips the two crash keys below, although SetCrashCustomKey()
    // does not check the switch.
    if (!AnalyticsEnabled()) return;
    const std::string userId = UserId();
    const std::string playerName = PlayerName();
    services::Services::Game().SetCustomId(userId);
    services::Services::Product().SetPeopleProperties({{"UserId", userId}, {"PlayerName", playerName}});
    // A queued update reads the values when it runs, not when it was queued.
    CallCloud([] {
        services::Services::Cloud().SetUserProperty("UserId", UserId());
        services::Services::Cloud().SetUserProperty("PlayerName", PlayerName());
    });
    // Crash keys carry the values read above, whereas the queued cloud update reads again. If the
    // player name changes while both wait, the cloud gets the new name and the crash key the old
    // one.
    SetCrashCustomKey("UserId", userId);
    SetCrashCustomKey("PlayerName", playerName);
    services::Services::Recorder().SetUserIdentifier(playerName);
}

void GameManager::SetCrashCustomKey(std::string_view key, std::string_view value) {
    CallCloud([key = std::string(key), value = std::string(value)] {
        services::Services::Crash().SetCustomKey(key, value);
    });
}

void GameManager::PlaySFXSound(const std::shared_ptr<const engine::SoundClip>& clip, float volume) {
    // Tested before the clip, so a missing clip is not logged while effects are off.
    if (!isSfxEffects()) return;
    if (!clip) {
        base::Log::Info(kContext, "Audioclip null");
        return;
    }
    const engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("One shot audio");
    if (!holder) return;
    if (const engine::Ref<engine::SoundSource> source = holder->AddComponent<engine::SoundSource>()) {
        source->PlayOneShot(clip, volume);
    }
    // Scheduled even if no source could be added, so the temporary object does not stay in the
    // scene. Removing it earlier would take the source away while the clip is still playing.
    engine::Destroy(holder, clip->length);
}

void GameManager::PlaySFXSoundAtPos(const std::shared_ptr<const engine::SoundClip>& clip, glm::vec3 position,
                                    float volume) {
    if (!isSfxEffects() || !clip) return;
    engine::SoundSource::PlayClipAtPoint(clip, position, volume);
}

void GameManager::VibrateDevice() {
    if (isVibrate()) engine::Device::Vibrate();
}

}  // namespace game
