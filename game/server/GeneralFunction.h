#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <base/Json.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
class SoundSource;
}  // namespace engine
namespace ui {
class Button;
class Group;
class Label;
class Slider;
}  // namespace ui

namespace game {

class AnimCanvasGroupPopup;
class AnimPopup;

/// How "SEND_MESSAGE" addresses its receivers.
enum class SendMessageOption { ToUserIds = 0, ToAllPartyPlayer = 1, ToAllPlayers = 2 };
/// What a relayed message carries.
enum class SendMessageType { PlayEmote = 1, TextMessageInParty = 2, TextMessageInGlobal = 3, CustomRoomCodeShare = 4 };

/// The app's persistent session singleton: start-up, the two configuration documents and scene
/// loading; the socket session with its login, pushes and requests; the shared overlays; the
/// coin and reward requests; log-out. One component on an object of the first scene, kept
/// across scene loads; a later copy destroys itself. Main loop only.
class GeneralFunction final : public engine::Component {
public:
    GeneralFunction();
    GeneralFunction(const GeneralFunction& other);
    ~GeneralFunction() override;

    /// The live instance, empty before the first scene made one.
    static inline thread_local engine::Ref<GeneralFunction> intance;

    // ---- Start-up, documents, scenes ------------------------------------------------------
    int deleteDataCode = 18;
    bool needUpdateSettings = true;
    bool isUpdateingSetting = false;
    bool isLoadingScene = false;
    std::string currentLoadingScene;
    engine::Ref<engine::SceneObject> updateAppPopup;
    engine::Ref<ui::Label> updateAppMessage;
    engine::Ref<ui::Button> updateAppBtn;
    engine::Ref<ui::Button> updateCloseBtn;
    bool isUpdatePopupShow = false;
    bool isForceUpdate = false;
    /// The recorder's project key; empty: the build setting ("sessionRecorderKey" in BuildSettings.json).
    std::string sessionRecorderProjectKey;

    void SetDeviceId();
    void UpdateSetting();
    engine::Routine EmitSettingsWebservice();
    engine::Routine EmitGetAssetsAPI(bool forceUpdate);
    void CheckAppUpdate(const base::Json& updateData);
    void SetupInterstitialAdsSetting(const base::Json& data);
    void SetupSessionRecording(const base::Json& data);
    void UpdateSessionRecording();
    void LoadSceneByName(std::string sceneName, float delay);
    void LoadHomeScene(std::string_view details);
    void LoadEmptyScene(std::string_view details);
    [[nodiscard]] static std::string LoadedSceneName();
    /// Compares dotted version texts part by part as integers ("1.10" is above "1.9").
    [[nodiscard]] static int CompareVersions(std::string_view a, std::string_view b);

    // ---- Socket session -------------------------------------------------------------------
    engine::Ref<QXSocketIOComponent> socketIo;
    /// The ads, placed beside this component in the scenes.
    engine::Ref<AdManager> adsManager;
    /// The content of the last profile reply or push; null when none is held.
    base::Json lastLoginData;
    using ResponseCallback = std::function<void(const ServiceResponse&)>;
    /// The one way to send a request: adds "UserId" and "DeviceId" when missing, wraps the
    /// payload, always asks for an acknowledgement. A 401 logs out without calling back; an
    /// unanswered request calls back with a failure ("StatusCode" 0).
    void EmitSocketEvent(std::string_view eventName, const base::Json& sendData = base::Json(),
                         ResponseCallback responceAction = nullptr);
    void StartSocket();
    void StopSocket();
    void UpdateUserDetail();
    void OnLoginOrGetDetails(const ServiceResponse& reply);
    void CheckRejoinFlow();
    void RedirectToHomeScene();
    void ClearLastLoginData();
    void EmitSendMessage(SendMessageOption sendOption, const base::Json& sendToUsers, SendMessageType messageType,
                         const base::Json& messageData);
    void UpdateDownloadLevel();

    // ---- Overlays -------------------------------------------------------------------------
    engine::Ref<ui::Group> toastView;
    engine::Ref<engine::AudioClipAsset> toastSound;
    engine::Ref<AnimCanvasGroupPopup> loadingViewFull;
    engine::Ref<ui::Label> loadingText;
    engine::Ref<ui::Label> loadingDetailsText;
    engine::Ref<ui::Slider> slider;
    engine::Ref<engine::SceneObject> loadingViewSmall;
    engine::Ref<engine::SceneObject> loadingViewSmallIcon;
    engine::Ref<AnimPopup> confirmDialog;
    engine::Ref<ui::Label> CDTitleLbl;
    engine::Ref<ui::Label> CDMessageLbl;
    engine::Ref<ui::Label> CDYesLbl;
    engine::Ref<ui::Label> CDNoLbl;
    engine::Ref<ui::Button> CDYesBtn;
    engine::Ref<ui::Button> CDNoBtn;
    engine::Ref<engine::SceneObject> networkPopupContent;
    engine::Ref<engine::SceneObject> networkPopupFull;
    engine::Ref<ui::Group> networkPopupSmall;
    engine::Ref<engine::SceneObject> maintenanceView;
    engine::Ref<AnimCanvasGroupPopup> FadePopup;
    engine::Ref<engine::AudioClipAsset> btnClickClip;
    engine::Ref<AnimPopup> rateUsPopup;
    /// Unscaled real time of the last back press that counted toward quitting.
    double EscTime = -std::numeric_limits<double>::infinity();

    void ShowToast(std::string_view msg, float time, bool playSound);
    void SetLoadingView(bool value, std::string_view loadInfo, std::string_view detailsText);
    void SetSmallLoadingView(bool value, std::string_view msg);
    void UpdateLoadingSlider(bool b, float sliderValue, std::string_view loadInfo, std::string_view detailsText);
    void ShowConfirmDialoag(std::string_view title, std::string_view msg, std::function<void()> onYes,
                            std::function<void()> onNo, std::string_view yesBtn, std::string_view noBtn);
    void ShowNoNetworkPopup(bool isActive);
    void UpdateNetworkPopup();
    void UpdateAudioListenerPauseStatus();
    void CloseAllPopup();
    void playBtnClick();
    engine::Routine StartFadeSound(engine::Ref<engine::SoundSource> source, float duration, float targetVolume);
    void ExitGame();
    void SetResolutionAndAspectRatio(int width, int height);

    // ---- Purchases, rewards, player data ----------------------------------------------------
    using ContentCallback = std::function<void(const base::Json&)>;
    void BuyAsset(std::string_view assetId, AssetPriceOption option, std::function<void()> onSuccess = nullptr);
    void BuyAssetPack(std::string_view assetPackId, AssetPriceOption option, ContentCallback onSuccess = nullptr);
    void GiveRewards(std::string_view reason, ContentCallback onSuccess, const std::vector<std::string>& assetIds,
                     std::int64_t spaceCoin, std::int64_t goldCoin);
    void GiveDailyDealItemWatchAds(std::string_view id);
    /// Uploads the local look and loadouts through the live instance; logged and dropped when
    /// there is none.
    static void UpdatePlayerData();
    /// The game state's reward requests, through the live instance (logged when none).
    static void GiveRewardsThroughSession(std::string_view reason, std::function<void()> onDone,
                                          std::vector<std::string> assetIds, std::int64_t spaceCoins,
                                          std::int64_t goldCoins);
    void Add5KCoinForTesting();

    // ---- Log-out ----------------------------------------------------------------------------
    void Logout();
    /// Asks the service to delete the account; only once it has, the device forgets the
    /// account and returns to "Login". A refusal or no answer shows a toast and keeps the player.
    void DeleteAccount();
    static void ResetUserData();
    /// Gives the socket the signed-in account's current proof, for its next connect (after a
    /// sign-in, a password change or a conversion changed the token).
    static void RefreshSocketAuth();

    /// What the game state asked of a session that did not exist yet (start-up order, tests).
    struct Requests {
        int updatePlayerData = 0;
        struct Reward {
            std::string reason;
            std::vector<std::string> assetIds;
            std::int64_t spaceCoins = 0;
            std::int64_t goldCoins = 0;
        };
        std::vector<Reward> rewards;
    };
    [[nodiscard]] static Requests& RecordedRequests();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnAppPause(bool paused) override;
    void OnAppQuit() override;
    void OnDestroyed() override;

private:
    /// Every push handler of the session, on the socket (once per socket).
    void RegisterSocketHandlers();
    void RegisterSocketHandler(std::string_view name, std::function<void(SocketEvent&)> handler);
    /// Replaces the event's data with its decoded envelope and logs it.
    static void DecodePush(SocketEvent& event);
    void OnConnect(SocketEvent& event);
    void OnDisconnect(SocketEvent& event);
    void OnError(SocketEvent& event);
    /// The server refused the connect: 401 takes the log-out road; another refusal (a server
    /// starting or stopping) is a network error, tried again after the reconnect delay.
    void OnConnectError(SocketEvent& event);
    void OnUnautorized(SocketEvent& event);
    void OnUpdateProfile(SocketEvent& event);
    void OnUpdateSetting(SocketEvent& event);
    void OnReceiveMessage(SocketEvent& event);
    void OnPlayerHealthUpdate(SocketEvent& event);
    void CustomRoomOnUpdateDetails(SocketEvent& event);
    void CustomRoomOnKickPlayer(SocketEvent& event);
    void ApplySettings(const base::Json& settings);
    engine::Routine LoadSceneRoutine(std::string sceneName, float delay);
    engine::Routine SendWithoutWaiting(std::string apiName, base::Json payload);
    engine::Routine DeleteAccountAndForget();
    [[nodiscard]] static base::Json SessionKeys();
    /// {"UserId", "DeviceId", "LoginToken"}: what the socket's CONNECT proves its account with.
    [[nodiscard]] static base::Json SocketAuth();
    [[nodiscard]] static base::Json LogoutPayload();
    [[nodiscard]] bool IsResultScene() const;

    std::vector<SocketHandler> socketHandlers_;
    int settingsFailures_ = 0;
    bool smallIconTurning_ = false;
    bool backPressTaken_ = false;
    bool audioPaused_ = false;
};

/// Opens or closes the session's fade curtain; nothing happens before the session exists.
void FadeCurtain(bool open);

}  // namespace game
