#pragma once

#include <game/core/ChangebleValue.h>
#include <game/core/EnumNames.h>
#include <game/core/SecureEncryptor.h>

#include <base/Json.h>
#include <engine/sound/Sound.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

struct PlayerLevelXPInfo;

enum class LoginType { Guest = 0, Facebook = 1, EmailPass = 2, Apple = 3 };
enum class ProfileImageType { DefaultProfile = 0, FBImage = 1 };
enum class GameMode { StoryMode = 0, DeathMatch = 1, SurvivalMode = 2, MineralHuntMode = 3 };
enum class GameQualitySettings { Low = 0, Medium = 1, High = 2 };
enum class GameFPSSettings { Low = 0, Medium = 1, High = 2 };
enum class GamePlayingStatus { None = 0, PlayingOnline = 1, PlayingOffline = 2 };
enum class MatchMatchingStatus { None = -1, Request = 0, Setup = 1, Starting = 2, Canceled = 3, GameOver = 4 };
enum class WinType { HighestKillWin = 0, Draw = 1, TechnicalWin = 2 };

template <> struct EnumTable<LoginType> {
    static constexpr std::array<EnumMember<LoginType>, 4> members{{
        {"Guest", LoginType::Guest}, {"Facebook", LoginType::Facebook},
        {"EmailPass", LoginType::EmailPass}, {"Apple", LoginType::Apple}}};
};
template <> struct EnumTable<ProfileImageType> {
    static constexpr std::array<EnumMember<ProfileImageType>, 2> members{{
        {"DefaultProfile", ProfileImageType::DefaultProfile}, {"FBImage", ProfileImageType::FBImage}}};
};
template <> struct EnumTable<GameMode> {
    static constexpr std::array<EnumMember<GameMode>, 4> members{{
        {"StoryMode", GameMode::StoryMode}, {"DeathMatch", GameMode::DeathMatch},
        {"SurvivalMode", GameMode::SurvivalMode}, {"MineralHuntMode", GameMode::MineralHuntMode}}};
};
template <> struct EnumTable<GameQualitySettings> {
    static constexpr std::array<EnumMember<GameQualitySettings>, 3> members{{
        {"Low", GameQualitySettings::Low}, {"Medium", GameQualitySettings::Medium},
        {"High", GameQualitySettings::High}}};
};
template <> struct EnumTable<GameFPSSettings> {
    static constexpr std::array<EnumMember<GameFPSSettings>, 3> members{{
        {"Low", GameFPSSettings::Low}, {"Medium", GameFPSSettings::Medium}, {"High", GameFPSSettings::High}}};
};
template <> struct EnumTable<GamePlayingStatus> {
    static constexpr std::array<EnumMember<GamePlayingStatus>, 3> members{{
        {"None", GamePlayingStatus::None}, {"PlayingOnline", GamePlayingStatus::PlayingOnline},
        {"PlayingOffline", GamePlayingStatus::PlayingOffline}}};
};
template <> struct EnumTable<MatchMatchingStatus> {
    static constexpr std::array<EnumMember<MatchMatchingStatus>, 6> members{{
        {"None", MatchMatchingStatus::None}, {"Request", MatchMatchingStatus::Request},
        {"Setup", MatchMatchingStatus::Setup}, {"Starting", MatchMatchingStatus::Starting},
        {"Canceled", MatchMatchingStatus::Canceled}, {"GameOver", MatchMatchingStatus::GameOver}}};
};
template <> struct EnumTable<WinType> {
    static constexpr std::array<EnumMember<WinType>, 3> members{{
        {"HighestKillWin", WinType::HighestKillWin}, {"Draw", WinType::Draw},
        {"TechnicalWin", WinType::TechnicalWin}}};
};

/// The game's global state on this client: the cipher, the stored profile and settings, the
/// session and match values, and the analytics and crash-key fan-out. It has no instance;
/// every member is per client thread (`thread_local`) and is made at its first use there.
/// Main loop only.
///
/// Stored properties are a getter and a setter over the encrypted preference store: nothing
/// is cached, every setter writes at once. A missing entry reads as the default, a damaged
/// one as "", 0 or false. Booleans are Int entries that read true only when they hold 1.
class GameManager final {
public:
    GameManager() = delete;

    // ---- Cipher -------------------------------------------------------------------------
    /// 16 zero bytes: the cipher's IV.
    [[nodiscard]] static const SecureEncryptor::Iv& IV();
    /// The app-wide cipher, keyed at its first use on this thread from the current server's
    /// key text; a later change of server does not re-key it.
    [[nodiscard]] static const SecureEncryptor& MyEncryptor();

    // ---- Stored booleans ------------------------------------------------------------------
    [[nodiscard]] static bool isBGMusic();
    static void isBGMusic(bool value);  ///< also crash key "BGMusic"
    [[nodiscard]] static bool isSfxEffects();
    static void isSfxEffects(bool value);  ///< also crash key "SfxEffect"
    [[nodiscard]] static bool isShadows();
    static void isShadows(bool value);  ///< also crash key "isShadows"
    [[nodiscard]] static bool isVibrate();
    static void isVibrate(bool value);
    [[nodiscard]] static bool isLogin();
    static void isLogin(bool value);
    [[nodiscard]] static bool isRemoveAds();
    static void isRemoveAds(bool value);  ///< also crash key "IsRemoveAds"
    [[nodiscard]] static bool isQualitySettingUpdated();
    static void isQualitySettingUpdated(bool value);
    [[nodiscard]] static bool IsShowChangeMapPopup();
    static void IsShowChangeMapPopup(bool value);
    [[nodiscard]] static bool IsInGameLoadoutSuggestionShow();
    static void IsInGameLoadoutSuggestionShow(bool value);
    [[nodiscard]] static bool IsMineralModeUnlockedShowed();
    static void IsMineralModeUnlockedShowed(bool value);
    [[nodiscard]] static bool isShowJoinUsPopupDisplayed();  ///< key "IsShowJoinUsPopup"
    static void isShowJoinUsPopupDisplayed(bool value);
    [[nodiscard]] static bool isRateUsGiven();
    static void isRateUsGiven(bool value);
    [[nodiscard]] static bool isRateUsShowAtGameOver();
    static void isRateUsShowAtGameOver(bool value);
    [[nodiscard]] static bool isStoryWatched();
    static void isStoryWatched(bool value);
    [[nodiscard]] static bool isProPlayer();
    static void isProPlayer(bool value);
    [[nodiscard]] static bool isMultiplayerTutorialShowed();
    static void isMultiplayerTutorialShowed(bool value);
    [[nodiscard]] static bool isGunSkinTutorialShowed();
    static void isGunSkinTutorialShowed(bool value);
    [[nodiscard]] static bool isClothTutorialShowed();
    static void isClothTutorialShowed(bool value);
    [[nodiscard]] static bool isCharacterTutorialShowed();  ///< key "IsCharecterTutorialShowed"
    static void isCharacterTutorialShowed(bool value);
    [[nodiscard]] static bool isTutorialPlayed();
    static void isTutorialPlayed(bool value);
    [[nodiscard]] static bool isMissionModeTutorialShowed();
    static void isMissionModeTutorialShowed(bool value);
    [[nodiscard]] static bool notShowControllerInfoNextTime();
    static void notShowControllerInfoNextTime(bool value);

    // ---- Stored numbers -------------------------------------------------------------------
    [[nodiscard]] static ProfileImageType profileImageType();
    static void profileImageType(ProfileImageType value);
    [[nodiscard]] static LoginType UserLoginType();
    static void UserLoginType(LoginType value);
    [[nodiscard]] static GameMode currentGameMode();
    static void currentGameMode(GameMode value);
    [[nodiscard]] static int SelectedBGMIndex();
    static void SelectedBGMIndex(int value);
    [[nodiscard]] static int HomeSceneVisitCount();
    /// Stores 100 in place of any value of 200000 or more.
    static void HomeSceneVisitCount(int value);
    [[nodiscard]] static int HomeSceneVisitLastExecuted();
    static void HomeSceneVisitLastExecuted(int value);
    [[nodiscard]] static GameQualitySettings gameQualitySetting();
    static void gameQualitySetting(GameQualitySettings value);  ///< also crash key "QualitySetting"
    [[nodiscard]] static GameFPSSettings gameFPSSetting();
    static void gameFPSSetting(GameFPSSettings value);  ///< also crash key "FPSSetting"
    [[nodiscard]] static int rewardedXpLevelNo();
    static void rewardedXpLevelNo(int value);
    [[nodiscard]] static int Camera3rdPValue();
    static void Camera3rdPValue(int value);
    [[nodiscard]] static int ScopeRedDotValue();
    static void ScopeRedDotValue(int value);
    [[nodiscard]] static int Scope3xValue();  ///< key "Scope4xValue"
    static void Scope3xValue(int value);
    [[nodiscard]] static int Scope8xValue();
    static void Scope8xValue(int value);
    [[nodiscard]] static std::int64_t HighestEnemyKill();  ///< a Long entry
    static void HighestEnemyKill(std::int64_t value);

    // ---- Stored texts ---------------------------------------------------------------------
    [[nodiscard]] static std::string profileImageId();
    static void profileImageId(std::string_view value);
    [[nodiscard]] static std::string profileFrameId();
    static void profileFrameId(std::string_view value);
    [[nodiscard]] static std::string UserSocialId();
    static void UserSocialId(std::string_view value);
    [[nodiscard]] static std::string PlayerName();
    static void PlayerName(std::string_view value);
    [[nodiscard]] static std::string UserId();
    static void UserId(std::string_view value);
    [[nodiscard]] static std::string UserEmail();
    static void UserEmail(std::string_view value);
    /// The sign-in token the server's last successful sign-in returned ("LoginToken"); the
    /// device keeps no password.
    [[nodiscard]] static std::string LoginToken();
    static void LoginToken(std::string_view value);
    /// The token of this device's guest account, in a preference of its own: written at guest
    /// registration and sign-in, kept through log-out and `ResetUserData` (a guest has no other
    /// way back into its account), cleared only by a successful deletion or conversion.
    [[nodiscard]] static std::string GuestLoginToken();
    static void GuestLoginToken(std::string_view value);
    /// The password an older install stored under "UserPassword", removed from the device by
    /// this call: the next sign-in uses it once to obtain a token. Empty when there is none.
    [[nodiscard]] static std::string TakeStoredPassword();
    [[nodiscard]] static std::string RoomId();
    static void RoomId(std::string_view value);
    /// Default: the engine's device unique identifier.
    [[nodiscard]] static std::string DeviceId();
    static void DeviceId(std::string_view value);
    [[nodiscard]] static std::string NotificationToken();  ///< key "NotificationTocken"
    static void NotificationToken(std::string_view value);
    /// Default: `UserId` at the moment of the call.
    [[nodiscard]] static std::string PartyHostUserId();
    static void PartyHostUserId(std::string_view value);
    /// JSON properties: parsed on every read; a damaged entry reads as null.
    [[nodiscard]] static base::Json settingJson();
    static void settingJson(const base::Json& value);
    [[nodiscard]] static base::Json assetsJson();
    static void assetsJson(const base::Json& value);
    [[nodiscard]] static base::Json PartyPlayersJson();
    static void PartyPlayersJson(const base::Json& value);

    // ---- Derived from the stored properties -----------------------------------------------
    /// DeathMatch or MineralHuntMode: the two team modes.
    [[nodiscard]] static bool isCurrentGameTeamDeathMatch();
    [[nodiscard]] static bool isMyPlayerHost();

    // ---- Plain preferences as observables --------------------------------------------------
    /// Each is read from its plain preference at first use; writing its Value stores it.
    [[nodiscard]] static ChangebleValue<bool>& IsAutoShoot();              ///< "_autoShoot"
    [[nodiscard]] static ChangebleValue<bool>& IsGyroEnable();             ///< "_isGyroEnable"
    [[nodiscard]] static ChangebleValue<float>& GyroSensitivity();         ///< "_GyroSensitivity"
    [[nodiscard]] static ChangebleValue<float>& CameraSpeedAcceleration(); ///< "_cameraSpeedAcceleration"

    // ---- Setting constants ----------------------------------------------------------------
    static constexpr float DefaultGyroSensitivity = 20;
    static constexpr float GyroSensitivityValueMultiplier = 5;
    static constexpr float DefaultCameraSpeedAcceleration = 0.04f;
    static constexpr float CameraSensitivityValueMultiplier = 0.002f;
    static constexpr int DefaultCamera3rdPValue = 50;
    static constexpr int DefaultScope3xValue = 40;
    static constexpr int DefaultScopeRedDotValue = 30;
    static constexpr int DefaultScope8xValue = 6;
    static constexpr std::string_view defaultProfileImageId = "profileImage0";
    static constexpr std::string_view defaultProfileFrameId = "profileFrame0";

    // ---- Look and progress ----------------------------------------------------------------
    static inline thread_local std::string currentPlayerId = "Male_0";
    static inline thread_local std::string currentHeadGearId;
    static inline thread_local std::string currentSuitId;
    static inline thread_local std::string currentShirtId;
    static inline thread_local std::string currentPantId;
    static inline thread_local std::string currentGloveId;
    static inline thread_local std::int64_t currentXP = 0;
    static inline thread_local int currentXPLevelNo = 1;
    static inline thread_local bool updateRewardedXpLevelToCurrentLevel = true;
    static inline thread_local std::int64_t currentGameRewaredXP = 0;
    static inline thread_local int currentGameEnemyKillStreak = 0;
    static inline thread_local base::Json StatisticsData;
    static inline thread_local base::Json MineralData;

    // ---- Selection for the next match -----------------------------------------------------
    static inline thread_local std::int64_t StoryModeHumanLevelIndex = 0;
    static inline thread_local int StoryModeHumanUnlockLevelIndex = 0;
    static inline thread_local std::int64_t DeathMatchMapIndex = 0;
    static inline thread_local std::int64_t SurvivalModeMapIndex = 0;

    // ---- Matchmaking and match ------------------------------------------------------------
    static inline thread_local GamePlayingStatus currentGamePlayingStatus = GamePlayingStatus::None;
    static inline thread_local MatchMatchingStatus currentMatchMatchingStatus = MatchMatchingStatus::Request;
    static inline thread_local bool currentGameHasBotPlayer = false;
    static inline thread_local int TotalActualPlayerCount = 0;
    static inline thread_local std::int64_t MyTeamId = 0;
    static inline thread_local std::optional<std::string> RoomPwd;
    static inline thread_local std::int64_t totalMineralPoints = 11;
    static inline thread_local base::Json DeathMatchLobbyData;
    static inline thread_local bool isGameOver = false;
    static inline thread_local bool isLevelCompleted = false;
    static inline thread_local std::int64_t winTeam = 0;
    static inline thread_local WinType winType = WinType::HighestKillWin;
    static inline thread_local bool useSpectatorMode = false;
    static inline thread_local bool isTutorialOn = false;
    static inline thread_local bool isAutoStartLevel = false;
    static inline thread_local bool isCameFromHomeSceneTutorial = false;
    static inline thread_local std::int64_t PartyPlayerCapacity = 5;

    // ---- Limits from the server settings --------------------------------------------------
    static inline thread_local std::int64_t DeathMatchMaximumMemberInTeam = 2;
    static inline thread_local std::int64_t MineralHuntMaximumMemberInTeam = 2;
    static inline thread_local std::int64_t DeathMatchTimeInSeconds = 300;
    static inline thread_local std::int64_t MineralHuntMatchTimeInSeconds = 300;
    static inline thread_local std::int64_t DeathMatchTargetKill = 10;
    static inline thread_local std::int64_t SurvivalModeMaximumMemberInTeam = 1;
    static inline thread_local std::int64_t SurvivalModeNumberOfTeamInMatch = 2;
    static inline thread_local float TechnicalWinTimerOffset = 30;
    static inline thread_local bool isDirectAdsFirstPriority = true;
    static inline thread_local bool isShowAdsOnStartApp = true;
    static inline thread_local bool isShowAdsOnGameoverStoryMode = true;
    static inline thread_local bool isShowAdsOnExitStoryMode = true;
    static inline thread_local bool isShowAdsOnGameoverDeathMatch = true;
    static inline thread_local bool isShowAdsOnExitDeathMatch = true;
    static inline thread_local bool isShowAdsOnGameoverMineralHunt = true;
    static inline thread_local bool isShowAdsOnExitMineralHunt = true;
    static inline thread_local bool isSessionRecordingEnable = true;
    static inline thread_local bool isSessionRecordingActiveInHomeScene = true;
    static inline thread_local bool isSessionRecordingActiveInGamePlay = true;

    // ---- Coins ----------------------------------------------------------------------------
    /// Inline-sprite tags put before prices, one blank on each side.
    static constexpr std::string_view GoldCoinIcon = " <sprite name=\"GoldCoin\"> ";
    static constexpr std::string_view SpaceCoinIcon = " <sprite name=\"SpaceCoin\"> ";
    static inline thread_local ChangebleValue<std::int64_t> SpaceCoins{0};
    static inline thread_local ChangebleValue<std::int64_t> GoldCoins{0};

    // ---- One-run flags --------------------------------------------------------------------
    static inline thread_local bool canShowInterstitial = false;
    static inline thread_local bool isWelcomeBonusAvailable = false;
    static inline thread_local bool isDailyRewardsShowed = false;
    static inline thread_local bool isDailyDealPopupShowed = false;

    // ---- Tutorial-level wave tuning -------------------------------------------------------
    static inline thread_local float b_spawn_w1 = 1, minTimeShoot_w1 = 1, maxTimeShoot_w1 = 2;
    static inline thread_local float minTimeWait_w1 = 60, maxTimeWait_w1 = 120;
    static inline thread_local float b_spawn_w2 = 2, minTimeShoot_w2 = 0.3f, maxTimeShoot_w2 = 0.5f;
    static inline thread_local float minTimeWait_w2 = 2, maxTimeWait_w2 = 2;
    static inline thread_local float b_spawn_w3 = 4, minTimeShoot_w3 = 1, maxTimeShoot_w3 = 1;
    static inline thread_local float minTimeWait_w3 = 1, maxTimeWait_w3 = 2;

    // ---- Constants ------------------------------------------------------------------------
    static constexpr int PlayerMaxHealth = 120;
    static constexpr float playerSpawnHouseValidationCheckInterval = 0.25f;
    static constexpr float playerSpawnHouseValidationShowWarningAt = 8;
    static constexpr float playerSpawnHouseValidationGetDamageAt = 15;
    static constexpr float playerSpawnHouseValidationDamagePerSecond = 20;
    static constexpr std::int64_t KillEnemyXPReward = 100;
    static constexpr std::int64_t KillCreatureXPReward = 200;
    static constexpr std::int64_t CollectMineralXPReward = 100;
    static constexpr std::int64_t StoryModeLevelCompleteXPReward = 500;
    static constexpr std::int64_t StoryModeLevelFailedXPReward = 0;
    static constexpr std::int64_t Kill_IncrementXp = 20;
    static constexpr std::string_view LoadingMessage1LoginAPI = "Initiating login sequence...";
    static constexpr std::string_view LoadingMessage2HomeSceneLoad = "Setting up the command center...";
    static constexpr std::string_view LoadingMessage3StartWebSocket = "Connecting to live operations feed...";

    // ---- Derived --------------------------------------------------------------------------
    /// The scene of the next match: the story level's scene in StoryMode, the team map's in
    /// the team modes, else the survival map's; "" (logged) when the catalogue has none.
    [[nodiscard]] static std::string RoomSceneName();
    /// The XP level row of `currentXPLevelNo` (see GameData::GetPlayerLevelXPInfo).
    [[nodiscard]] static PlayerLevelXPInfo currentXPLevelInfo();
    /// Always 0, the device type code the server knows.
    [[nodiscard]] static constexpr int DeviceType() noexcept { return 0; }
    [[nodiscard]] static std::string AppVersion();
    /// The version up to, not including, its last "."; the whole text when it has none.
    [[nodiscard]] static std::string AppVersionMajor();
    /// Links from the setting file Resources/BuildSettings.json ("storeDetailsURL",
    /// "inviteBaseURL", "companySiteURL").
    [[nodiscard]] static std::string storeURL();
    [[nodiscard]] static std::string inviteURL();
    [[nodiscard]] static std::string PrivacyPolicyURL();
    [[nodiscard]] static std::string TermsConditionURL();

    /// The developer switch (not stored). Setting it stores the value, then shows or hides
    /// every developer object of the loaded scenes (active or not) and refreshes the hub
    /// when it is open.
    [[nodiscard]] static bool isDeveloper();
    static void isDeveloper(bool value);

    // ---- Analytics, crash keys, feedback --------------------------------------------------
    /// True while the cloud services' start-up check runs; cloud calls are then queued.
    static inline thread_local bool IsServiceDependenciesChecking = false;
    /// Cloud calls waiting for the check to end, oldest first.
    static inline thread_local std::deque<std::function<void()>> PendingServiceActions;

    using EventData = std::vector<std::pair<std::string, std::string>>;
    /// Logs "ReportEvent: name : value"; with analytics on, sends it to every service.
    static void ReportEvent(std::string_view eventName, std::string_view value);
    /// Logs "Report Event : name : {k=v, ...}"; with analytics on, sends it everywhere.
    static void ReportEventWithData(std::string_view eventName, const EventData& data);
    /// Each field of `data` as its JSON text (a text keeps its quotes), in field order.
    static void ReportEventWithData(std::string_view eventName, const base::Json& data);
    static void SetAnalyticsUserID();
    /// Queued while the check runs; independent of the analytics switch.
    static void SetCrashCustomKey(std::string_view key, std::string_view value);
    /// Plays `clip` once, not positioned, through a temporary source removed after the clip;
    /// only with sound effects on; an absent clip logs "Audioclip null".
    static void PlaySFXSound(const std::shared_ptr<const engine::SoundClip>& clip, float volume);
    /// Plays `clip` once at a world point, with sound effects on; an absent clip is ignored.
    static void PlaySFXSoundAtPos(const std::shared_ptr<const engine::SoundClip>& clip, glm::vec3 position, float volume);
    /// The device's short vibration, when `isVibrate`.
    static void VibrateDevice();
    /// "{k=v, k2=v2}".
    [[nodiscard]] static std::string DictionaryText(const EventData& data);
};

}  // namespace game
