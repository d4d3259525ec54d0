/*
 * Binds the game's component and asset classes to the text names that content uses for them, and
 * sets up the remote methods of the classes that ask for it. One function does this a single time
 * per process. It lets the character kit register first, then goes through the game's own list,
 * while the rewards and social modules add theirs through functions of their own. The shared state
 * is the ComponentRegistry, and the order matters where a game type takes over a name of the kit.
 * A new type needs its declaration among the includes and a line in the function.
 */
#include <game/GameTypes.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimGroupMovePopup.h>
#include <game/core/AnimPopup/AnimMenu.h>
#include <game/core/AnimPopup/AnimMovePopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/AnimPopup/AnimPopupManager.h>
#include <game/core/AnimPopup/AnimScalePopup.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/ItemListData.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/core/NotificationManager.h>
#include <game/core/QXLogFileManager.h>
#include <game/core/AnalyticsInit.h>
#include <game/core/FBManger.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/HomeSceneChaosParticle.h>
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/LevelMenu/UiLineMap.h>
#include <game/home/HomeScene/MapSelectItem.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/home/RateUsPopup.h>
#include <game/home/SettingScreen.h>
#include <game/hud/KillMsgUi.h>
#include <game/hud/KillShotUI.h>
#include <game/hud/CompassBar.h>
#include <game/hud/HeadshotEffect.h>
#include <game/hud/DeathDisableObject.h>
#include <game/hud/GameStartPopup.h>
#include <game/hud/LevelUI.h>
#include <game/hud/LevelUIDeathMatch.h>
#include <game/hud/LevelUIMineralHunt.h>
#include <game/hud/LevelUISurvivalMode.h>
#include <game/hud/OnScreenControlInventory.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/hud/GameOverController.h>
#include <game/hud/GameOverControllerDeathMatch.h>
#include <game/hud/GameOverControllerSurvival.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/hud/TargetIndicator.h>
#include <game/hud/UIMap/FlagTrail.h>
#include <game/hud/UIMap/GlobalMap.h>
#include <game/hud/UIMap/LocalMap.h>
#include <game/hud/UIMap/MapFlag.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/SocialRegistry.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>
#include <game/social/GameRequestPopup.h>
#include <game/hud/typewriterUI.h>
#include <game/hud/AutoRotate.h>
#include <game/hud/ButtonSound.h>
#include <game/hud/CoustomUiAnimation.h>
#include <game/hud/LoadingScreen.h>
#include <game/hud/MoveUiObject.h>
#include <game/hud/MovieUiImage.h>
#include <game/hud/NumberAnimation.h>
#include <game/hud/PointerClickSound.h>
#include <game/hud/ReportAnalyticEventButton.h>
#include <game/hud/ScaleAnimation.h>
#include <game/hud/ScaleObject.h>
#include <game/hud/SetupGameControls.h>
#include <game/hud/ToggleColorChange.h>
#include <game/hud/UICoustmize.h>
#include <game/hud/UIDrag.h>
#include <game/home/HomeScene/MusicItem.h>
#include <game/home/HomeScene/MusicManager.h>
#include <game/economy/Loadout/WeaponSelectionPopup.h>
#include <game/economy/Loadout/WeaponSelectionUI.h>
#include <game/economy/Loadout/WeaponSettingPanel.h>
#include <game/match/TutorialStandIn.h>
#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/UI/Chatbox/ChatMessage.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/multiplayer/Network/RealtimeRoomManager.h>
#include <game/multiplayer/Generics/ForcefieldImpact.h>
#include <game/multiplayer/Generics/ParticleCollisionFX.h>
#include <game/multiplayer/UI/BroadcastReceiver.h>
#include <game/multiplayer/Player/PlayerRespawn.h>
#include <game/multiplayer/Objects/GenericSync.h>
#include <game/multiplayer/Objects/SyncObject.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/multiplayer/Player/Basic/MP_vGenericAction.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>
#include <game/player/JoystickWithSprintLock/JoysticAreaExtender.h>
#include <game/player/JoystickWithSprintLock/JoystickWithSprintLock.h>
#include <game/player/DeathCameraObject.h>
#include <game/player/MyDeathCamera.h>
#include <game/player/FollowTarget.h>
#include <game/player/DropBox.h>
#include <game/player/DropItem.h>
#include <game/player/NearByItemList.h>
#include <game/player/ThrowObjectUI.h>
#include <game/player/Basic/MP_ManualGenericAction.h>
#include <game/player/Melee/MP_vMeleeManager.h>
#include <game/player/Melee/MP_vMeleeCombatInput.h>
#include <game/player/Basic/MP_vRagdoll.h>
#include <game/player/EmoteAnimationEventTrigger.h>
#include <game/player/PlayerEmoteManager.h>
#include <game/player/PlayerShaderEffect.h>
#include <game/player/QXMoveCamera.h>
#include <game/player/QXMoveCameraTrigger.h>
#include <game/multiplayer/Player/Basic/MP_vSimpleInput.h>
#include <game/multiplayer/Player/EnableIfMine.h>
#include <game/multiplayer/Player/NetworkCulling.h>
#include <game/multiplayer/Player/PlayerNameBar.h>
#include <game/multiplayer/Player/Voice/VoiceChat.h>
#include <game/multiplayer/UI/DeathCamera.h>
#include <game/multiplayer/UI/FloatingBar.h>
#include <game/multiplayer/UI/LookAtCamera.h>
#include <game/server/Demo.h>
#include <game/server/Login/AvatarSelectionItem.h>
#include <game/economy/ClothSelection/CharecterClothSelection.h>
#include <game/economy/Loadout/LoadoutPopup.h>
#include <game/economy/Loadout/LoadoutWeaponItem.h>
#include <game/economy/RewardsModule/CurrencyBalanceUI.h>
#include <game/economy/RewardsModule/RewardsTypes.h>
#include <game/economy/Store/BannerSideShow.h>
#include <game/economy/Store/BuyAssetItem.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/economy/Store/StoreManager.h>
#include <game/server/Login/ChooseAvatar.h>
#include <game/server/Login/LoginScene.h>
#include <game/server/UI/ProfileEffectGroup.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/server/ServerManager/ImageDownloader.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/UI/CenterInScroll.h>
#include <game/server/UI/DoubleClickButton.h>
#include <game/server/UI/MobileOnlyObject.h>
#include <game/server/UI/PCOnlyObject.h>
#include <game/server/UI/ImageHighlightZoomAnim.h>
#include <game/server/UI/OnTapUI.h>
#include <game/server/UI/PathAnimator.h>
#include <game/server/UI/TextLinkClicker.h>
#include <game/server/UI/PatternMoving.h>
#include <game/server/UI/ArrowMaterialAnimation.h>
#include <game/server/UI/ResponsiveBG.h>
#include <game/server/UI/TextAnimation.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/server/Story/StoryItem.h>
#include <game/server/Story/StoryLine.h>
#include <game/server/EmptySceneManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/DevTestObject.h>
#include <game/multiplayer/Objects/CallNetworkEvents.h>
#include <game/multiplayer/Objects/NetworkBreakObject.h>
#include <game/multiplayer/Objects/MP_vSimpleTrigger.h>
#include <game/multiplayer/Objects/SyncHealthController.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>
#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>
#include <game/match/GameScene/AI/Hostages/Hostage.h>
#include <game/match/GameScene/AI/Hostages/HostageManager.h>
#include <game/match/GameScene/AI/Hostages/Prison.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/GameScene/Mineral/MineralManager.h>
#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/match/LevelScript/Level.h>
#include <game/match/LevelScript/MissionCreatureBoth.h>
#include <game/match/LevelScript/MissionCreatureCapture.h>
#include <game/match/LevelScript/MissionCreatureKill.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/match/LevelScript/MissionMineral.h>
#include <game/match/LevelScript/MissonHostage.h>
#include <game/match/LevelScript/MissionDisplayItem.h>
#include <game/match/LevelScript/MissionUiItem.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/match/GameScene/Mineral/RoomArea.h>
#include <game/match/MineralHunt/Bot/BotPlayerController.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>
#include <game/match/MineralHunt/Mineral/MineralPointObject.h>
#include <game/match/CinematicManager.h>
#include <game/match/PlanePath.h>
#include <game/match/Other/Helicopter/Choper.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/match/Other/Helicopter/ChoperPath.h>
#include <game/match/DeathMatchManager.h>
#include <game/match/GameScene/AudioManager.h>
#include <game/match/GameScene/BgMusic.h>
#include <game/match/GameScene/CircleObject.h>
#include <game/match/GameScene/LevelEnviroment.h>
#include <game/match/GameScene/AnimMoveObject.h>
#include <game/match/GameScene/BlockCharecterCollison.h>
#include <game/match/GameScene/DeathMatchMatrialSwap.h>
#include <game/match/GameScene/DoorOpenClose.h>
#include <game/match/GameScene/EnemyDropCoins.h>
#include <game/match/GameScene/GraphicsQualityObject.h>
#include <game/match/GameScene/MoveDoor.h>
#include <game/match/GameScene/OneWayBoxCollider.h>
#include <game/match/GameScene/OpenGate.h>
#include <game/match/GameScene/WallHealthController.h>
#include <game/match/GameScene/WallImpactDetection.h>
#include <game/match/Puzzle/BlockController.h>
#include <game/match/Puzzle/SequencePuzzle.h>
#include <game/match/GameScene/BoredAnimation.h>
#include <game/match/GameScene/CameraOrbit.h>
#include <game/match/GameScene/CameraShake.h>
#include <game/match/GameScene/ChangeMatiralRandom.h>
#include <game/match/GameScene/EmissionChangeAnim.h>
#include <game/match/GameScene/NoiceManager.h>
#include <game/match/GameScene/RandomObjects.h>
#include <game/match/GameScene/ScreenshotTaker.h>
#include <game/match/GameScene/TrailerData.h>
#include <game/match/GameScene/TrailerMenuScript.h>
#include <game/match/GameScene/WalkDistanceCalculater.h>
#include <game/match/GameScene/LevelManagerSurvival.h>
#include <game/match/GameScene/SurvivalMapSceneDetails.h>
#include <game/match/GameScene/SurvivalPlaneController.h>
#include <game/match/GameScene/TeamSpawnPoints.h>
#include <game/economy/ClothSelection/ClothManager.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/economy/Loadout/LoadoutWeaponItem.h>
#include <game/economy/ClothSelection/HeadBodyPart.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/economy/ClothSelection/WaponSkinManagerForBucky.h>
#include <game/economy/ClothSelection/PlayerSelectionItem.h>
#include <game/economy/ClothSelection/ScreenshotManager.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Inventory/MP_Inventory.h>
#include <game/player/Inventory/MP_WeaponHolder.h>
#include <game/player/Inventory/MP_vEquipArea.h>
#include <game/player/Inventory/MP_vEquipmentDisplay.h>
#include <game/player/Inventory/vEquipSlotwithDrop.h>
#include <game/player/Inventory/vEquipmentDisplayWithAmmo.h>
#include <game/player/Inventory/vItemAmountWindowSlider.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTargetChild.h>
#include <game/player/PlayerTargetAutoShoot/Recoil.h>
#include <game/player/Shooter/MP_vShooterManager.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>
#include <game/player/HealthController.h>
#include <game/player/MyPlayerDamageManager.h>
#include <game/player/MinneralUi.h>
#include <game/player/MyPlayerVoiceComs.h>
#include <game/server/UI/NavmeshPathDraw.h>
#include <game/multiplayer/Objects/SyncItemCollection.h>
#include <game/multiplayer/Objects/AudioOnProximity.h>
#include <game/multiplayer/Objects/ProximityAudioSource.h>
#include <game/multiplayer/Objects/Boundry.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/AI/MP_AI.h>
#include <game/multiplayer/AI/AI_MP_ShooterWeapon.h>
#include <game/match/GameScene/AI/Creature/MP_AiShooterWeapon.h>
#include <game/match/GameScene/AI/MP_vAIHeadTrack.h>
#include <game/match/GameScene/Collectable/AmmoCollectableSpawnPoint.h>
#include <game/match/GameScene/Collectable/CollectabelItemManger.h>
#include <game/match/GameScene/Collectable/CollectabelSpawnPoint.h>
#include <game/match/GameScene/Collectable/GoldCoinCollectableSpawnPoint.h>
#include <game/match/GameScene/Collectable/LootBox.h>
#include <game/match/Indicator/AmmoTargetIndicator.h>
#include <game/match/Indicator/EnemyTargetIndicator.h>
#include <game/match/Indicator/ReachPoint.h>
#include <game/match/Indicator/ReachPointIndicator.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/match/GameScene/AI/MP_vControlAIShooter.h>
#include <game/multiplayer/Core/SceneDatabaseAsset.h>
#include <game/multiplayer/Objects/SceneTransition.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>
#include <game/multiplayer/Objects/Shooter/MP_Projectile.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>

#include <game/lobby/Bonus/ExamplePlayerList.h>
#include <game/lobby/Bonus/SetWorldMusic.h>
#include <game/lobby/Objects/PreviewCamera.h>
#include <game/lobby/Objects/SetLoadingScreen.h>
#include <game/lobby/UI/Generics/CallEvents/GenericEventCaller.h>
#include <game/lobby/UI/Generics/CallEvents/KickPlayerButton.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfAllPlayersReady.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfChatConnected.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfOwner.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfSessionType.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfTeam.h>
#include <game/lobby/UI/Generics/Trackers/TrackConnectionStatus.h>
#include <game/lobby/UI/Generics/Trackers/TrackPlayerCount.h>
#include <game/lobby/UI/Generics/Trackers/TrackRandomSceneList.h>
#include <game/lobby/UI/Generics/Trackers/TrackRoomName.h>
#include <game/lobby/UI/Generics/Trackers/TrackSavedSceneName.h>
#include <game/lobby/UI/Generics/Trackers/TrackSelectedPlayer.h>
#include <game/lobby/UI/Generics/Trackers/TrackSelectedTeam.h>
#include <game/lobby/UI/Generics/Trackers/TrackSessionType.h>
#include <game/lobby/UI/Generics/Trackers/TrackVotes.h>
#include <game/lobby/UI/Generics/Visualizers/VisualizePlayers.h>
#include <game/lobby/UI/Generics/Visualizers/VisualizeRooms.h>
#include <game/lobby/UI/Legacy/ExampleUI.h>
#include <game/lobby/UI/Legacy/PlayerPrefabCheck.h>
#include <game/lobby/UI/PlayerList.h>
#include <game/lobby/UI/PlayerListObject.h>
#include <game/lobby/UI/RoomButton.h>
#include <game/lobby/Testing/AutoConnect.h>
#include <game/lobby/Testing/NetworkControl.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/GenericCountDown.h>
#include <game/lobby/UI/Legacy/Counter.h>
#include <game/lobby/UI/ValueNavigator.h>

#include <character/CharacterTypes.h>

#include <engine/content/ComponentRegistry.h>

#include <mutex>

namespace game {

// May be called from several places or threads. std::call_once lets one caller run the block and
// makes the others wait until it is finished, so whoever returns from here finds the list
// complete. Names in the list can be resolved only after that, so call this before loading content
// that uses them.
void RegisterGameTypes() {
    // Lives as long as the process, which is what turns a second call into a no-op. If a
    // registration threw, call_once would pass the exception on and leave the flag unset. The next
    // call would then begin again with the kit's types and repeat the lines that had already
    // succeeded.
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        // The kit's types first: the game replaces some of them under the kit's names.
        kit::RegisterCharacterTypes();
        // The template argument picks the class and the string is the name it is found by. The
        // compiler checks the first but not the second, so a mistyped string builds and shows up
        // only when content asks for the name. Renaming a class leaves its string alone, which
        // keeps existing content working. Unqualified class names are looked up in namespace game
        // before any outer one.
        ComponentRegistry::Register<QXLogFileManager>("QXLogFileManager");
        // Registered without a build switch, so content that names this type resolves in every
        // build that calls the function.
        ComponentRegistry::Register<DevTestObject>("DevTestObject");
        ComponentRegistry::Register<BroadcastReceiver>("BroadcastReceiver");
        // One of three classes with close names: DeathCamera, MyDeathCamera and DeathCameraObject
        // are separate types with separate keys, and the last two are registered further down.
        // Check which one content names before changing any of them.
        ComponentRegistry::Register<DeathCamera>("DeathCamera");
        ComponentRegistry::Register<FloatingBar>("FloatingBar");
        ComponentRegistry::Register<LookAtCamera>("LookAtCamera");
        ComponentRegistry::Register<ParticleCollisionFX>("ParticleCollisionFX");
        ComponentRegistry::Register<ForcefieldImpact>("ForcefieldImpact");
        ComponentRegistry::Register<ChatBox>("ChatBox");
        ComponentRegistry::Register<ChatMessage>("ChatMessage");
        ComponentRegistry::Register<SyncPlayer>("SyncPlayer");
        ComponentRegistry::Register<PlayerRespawn>("PlayerRespawn");
        // Called on the class and not on an object, so it needs no player in a scene. It stands
        // inside the once block and therefore runs one time from here, like the other
        // RegisterRemoteMethods() calls. Registering a component does not do this by itself: a
        // class with remote methods needs both lines.
        SyncPlayer::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vThrowManager>("MP_vThrowManager");
        ComponentRegistry::Register<MP_vParachuteController>("MP_vParachuteController");
        ComponentRegistry::Register<QXMoveCamera>("QXMoveCamera");
        ComponentRegistry::Register<QXMoveCameraTrigger>("QXMoveCameraTrigger");
        ComponentRegistry::Register<JoystickWithSprintLock>("JoystickWithSprintLock");
        // The key has no "k" in its first word, while JoystickWithSprintLock has one. A search for
        // either spelling misses the other, and the key has to stay as content has it.
        ComponentRegistry::Register<JoysticAreaExtender>("JoysticAreaExtender");
        ComponentRegistry::Register<MyDeathCamera>("MyDeathCamera");
        ComponentRegistry::Register<DeathCameraObject>("DeathCameraObject");
        ComponentRegistry::Register<PlayerShaderEffect>("PlayerShaderEffect");
        ComponentRegistry::Register<PlayerEmoteManager>("PlayerEmoteManager");
        ComponentRegistry::Register<EmoteAnimationEventTrigger>("EmoteAnimationEventTrigger");
        ComponentRegistry::Register<MP_vMeleeManager>("MP_vMeleeManager");
        ComponentRegistry::Register<MP_vMeleeCombatInput>("MP_vMeleeCombatInput");
        ComponentRegistry::Register<MP_vRagdoll>("MP_vRagdoll");
        // Belongs to MP_vMeleeManager, registered three lines up. The two types in between,
        // MP_vMeleeCombatInput and MP_vRagdoll, get no such call in this list, so keep the class
        // name in mind when moving these lines.
        MP_vMeleeManager::RegisterRemoteMethods();
        // Not to be confused with MP_vGenericAction below: the two are registered under separate
        // names, and of the two only MP_vGenericAction has its remote methods set up here.
        ComponentRegistry::Register<MP_ManualGenericAction>("MP_ManualGenericAction");
        ComponentRegistry::Register<DropBox>("DropBox");
        ComponentRegistry::Register<DropItem>("DropItem");
        // DropItem has remote methods set up, DropBox above does not. If a class in this list
        // gains remote methods, its call has to be added beside its registration, since nothing
        // here finds such classes on its own.
        DropItem::RegisterRemoteMethods();
        ComponentRegistry::Register<NearByItemList>("NearByItemList");
        // No include is named after this class; its declaration arrives through one of the other
        // headers. Removing an include that looks unneeded can therefore break this line.
        ComponentRegistry::Register<NearByItem>("NearByItem");
        ComponentRegistry::Register<ThrowObjectUI>("ThrowObjectUI");
        ComponentRegistry::Register<FollowTarget>("FollowTarget");
        ComponentRegistry::Register<MP_vGenericAction>("MP_vGenericAction");
        MP_vGenericAction::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vSimpleInput>("MP_vSimpleInput");
        MP_vSimpleInput::RegisterRemoteMethods();
        ComponentRegistry::Register<GenericSync>("GenericSync");
        // GenericSync gets remote methods, while SyncObject on the next line is only given a name.
        GenericSync::RegisterRemoteMethods();
        ComponentRegistry::Register<SyncObject>("SyncObject");
        ComponentRegistry::Register<CallNetworkEvents>("CallNetworkEvents");
        CallNetworkEvents::RegisterRemoteMethods();
        ComponentRegistry::Register<NetworkBreakObject>("NetworkBreakObject");
        NetworkBreakObject::RegisterRemoteMethods();
        ComponentRegistry::Register<SceneTransition>("SceneTransition");
        SceneTransition::RegisterRemoteMethods();
        // Goes through RegisterAsset and not Register, because it is data and not a component on
        // an object. Its key is also shorter than the class: content says "SceneDatabase" for
        // SceneDatabaseAsset. Code that derives a key from the class name would miss it.
        ComponentRegistry::RegisterAsset<SceneDatabaseAsset>("SceneDatabase");
        ComponentRegistry::Register<NetworkManager>("NetworkManager");
        ComponentRegistry::Register<MP_vSimpleTrigger>("MP_vSimpleTrigger");
        MP_vSimpleTrigger::RegisterRemoteMethods();
        // Has a key of its own and does not stand in for HealthController, which is registered
        // just below under the name the kit uses. WallHealthController, further down, is a third
        // separate type.
        ComponentRegistry::Register<SyncHealthController>("SyncHealthController");
        SyncHealthController::RegisterRemoteMethods();
        // The game's health component carries the kill attribution; content names it as the kit does.
        ComponentRegistry::Register<HealthController>("HealthController");
        // From here to the shooter types come the classes around the local player. Those with
        // remote methods have the call directly after their registration, with the exception of
        // PlayerControllerParent on the next line.
        ComponentRegistry::Register<MyPlayerDamageManager>("MyPlayerDamageManager");
        // Only remote methods are set up for this class. The list gives it no component name, so
        // content cannot ask for it by a name bound here. MyPlayerController follows with both a
        // name and a call of its own, and neither call replaces the other.
        PlayerControllerParent::RegisterRemoteMethods();
        ComponentRegistry::Register<MyPlayerController>("MyPlayerController");
        MyPlayerController::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vShooterManager>("MP_vShooterManager");
        MP_vShooterManager::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vShooterMeleeInput>("MP_vShooterMeleeInput");
        // The manager and the input class each have their own call; setting up one does not cover
        // the other. PlayerTarget, PlayerTargetChild and Recoil below are given names only.
        MP_vShooterMeleeInput::RegisterRemoteMethods();
        ComponentRegistry::Register<PlayerTarget>("PlayerTarget");
        ComponentRegistry::Register<PlayerTargetChild>("PlayerTargetChild");
        ComponentRegistry::Register<Recoil>("Recoil");
        ComponentRegistry::Register<MP_Inventory>("MP_Inventory");
        ComponentRegistry::Register<MP_vEquipArea>("MP_vEquipArea");
        ComponentRegistry::Register<MP_vEquipmentDisplay>("MP_vEquipmentDisplay");
        // This key and the two after it start with a lower-case "v" and have no "MP_" prefix,
        // unlike MP_vEquipmentDisplay above. The prefix is part of the name, so
        // MP_vEquipmentDisplay and vEquipmentDisplayWithAmmo have to be looked up exactly as
        // written.
        ComponentRegistry::Register<vEquipmentDisplayWithAmmo>("vEquipmentDisplayWithAmmo");
        ComponentRegistry::Register<vEquipSlotwithDrop>("vEquipSlotwithDrop");
        ComponentRegistry::Register<vItemAmountWindowSlider>("vItemAmountWindowSlider");
        ComponentRegistry::Register<MP_WeaponHolder>("MP_WeaponHolder");
        // The plain LevelManager has a key beside those for death match, survival and mineral
        // hunt, which are registered at other points in the list. No include carries its name, so
        // its declaration comes in through another header.
        ComponentRegistry::Register<LevelManager>("LevelManager");
        ComponentRegistry::Register<LevelManagerDeathMatch>("LevelManagerDeathMatch");
        ComponentRegistry::Register<LevelSceneDetails>("LevelSceneDetails");
        ComponentRegistry::Register<EnemyManager>("EnemyManager");
        // Enemies and creatures each have a manager and a player class here, but only
        // CreaturePlayer is followed by a remote method call. Do not assume that the two pairs are
        // set up alike.
        ComponentRegistry::Register<EnemyPlayer>("EnemyPlayer");
        ComponentRegistry::Register<CreatureManager>("CreatureManager");
        ComponentRegistry::Register<CreaturePlayer>("CreaturePlayer");
        CreaturePlayer::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_AiCombat>("MP_AiCombat");
        ComponentRegistry::Register<CaptureCreatureTrigger>("CaptureCreatureTrigger");
        ComponentRegistry::Register<HostageManager>("HostageManager");
        ComponentRegistry::Register<Prison>("Prison");
        ComponentRegistry::Register<Hostage>("Hostage");
        ComponentRegistry::Register<MineralManager>("MineralManager");
        ComponentRegistry::Register<MineralObject>("MineralObject");
        // Set up for the object alone: MineralManager, two lines up, has no call of this kind in
        // the list.
        MineralObject::RegisterRemoteMethods();
        ComponentRegistry::Register<MapSceneDetails>("MapSceneDetails");
        ComponentRegistry::Register<LevelManagerSurvival>("LevelManagerSurvival");
        ComponentRegistry::Register<AudioManager>("AudioManager");
        ComponentRegistry::Register<DeathMatchManager>("DeathMatchManager");
        ComponentRegistry::Register<CinematicManager>("CinematicManager");
        // PlanePath and SurvivalPlanePath, registered further down, are different types. Content
        // for one cannot be switched to the other by changing only the class behind a key.
        ComponentRegistry::Register<PlanePath>("PlanePath");
        ComponentRegistry::Register<ChoperManager>("ChoperManager");
        ComponentRegistry::Register<Choper>("Choper");
        ComponentRegistry::Register<ChoperPath>("ChoperPath");
        // Another class without an include of its own name; it depends on a declaration in one of
        // the other headers.
        ComponentRegistry::Register<PlayerKillPrefab>("PlayerKillPrefab");
        // Spelled with a double "n", while MineralManager, MineralObject and the mineral hunt
        // types have a single one. Searching for one spelling does not find the others. The string
        // must match what content holds, whatever the spelling.
        ComponentRegistry::Register<MinneralUi>("MinneralUi");
        ComponentRegistry::Register<MyPlayerVoiceComs>("MyPlayerVoiceComs");
        ComponentRegistry::Register<NavmeshPathDraw>("NavmeshPathDraw");
        ComponentRegistry::Register<BgMusic>("BgMusic");
        ComponentRegistry::Register<LevelEnviroment>("LevelEnviroment");
        ComponentRegistry::Register<AnimMoveObject>("AnimMoveObject");
        ComponentRegistry::Register<BlockCharecterCollison>("BlockCharecterCollison");
        ComponentRegistry::Register<DeathMatchMatrialSwap>("DeathMatchMatrialSwap");
        // The remote methods of this prop are not set up here but in the group after
        // SequencePuzzle, together with those of MoveDoor, OpenGate, BlockController and
        // SequencePuzzle. A new shared prop needs a line in both places.
        ComponentRegistry::Register<DoorOpenClose>("DoorOpenClose");
        ComponentRegistry::Register<EnemyDropCoins>("EnemyDropCoins");
        ComponentRegistry::Register<GraphicsQualityObject>("GraphicsQualityObject");
        ComponentRegistry::Register<MoveDoor>("MoveDoor");
        ComponentRegistry::Register<OneWayBoxCollider>("OneWayBoxCollider");
        ComponentRegistry::Register<OpenGate>("OpenGate");
        // Neither of the two wall types has a call in the remote method group below.
        ComponentRegistry::Register<WallHealthController>("WallHealthController");
        ComponentRegistry::Register<WallImpactDetection>("WallImpactDetection");
        ComponentRegistry::Register<BlockController>("BlockController");
        ComponentRegistry::Register<SequencePuzzle>("SequencePuzzle");
        // The props a room shares (their master's state, a member's press).
        DoorOpenClose::RegisterRemoteMethods();
        // Registered by name above; this group only adds the remote methods. Leaving a class out
        // here would not stop the build, and its component could still be created from content,
        // but this function would no longer set up its remote methods.
        MoveDoor::RegisterRemoteMethods();
        OpenGate::RegisterRemoteMethods();
        BlockController::RegisterRemoteMethods();
        SequencePuzzle::RegisterRemoteMethods();
        ComponentRegistry::Register<BoredAnimation>("BoredAnimation");
        ComponentRegistry::Register<CameraOrbit>("CameraOrbit");
        ComponentRegistry::Register<CameraShake>("CameraShake");
        ComponentRegistry::Register<ChangeMatiralRandom>("ChangeMatiralRandom");
        ComponentRegistry::Register<EmissionChangeAnim>("EmissionChangeAnim");
        ComponentRegistry::Register<NoiceManager>("NoiceManager");
        ComponentRegistry::Register<RandomObjects>("RandomObjects");
        // A different type from ScreenshotManager, which comes from the cloth selection headers
        // and is registered further down.
        ComponentRegistry::Register<ScreenshotTaker>("ScreenshotTaker");
        ComponentRegistry::Register<TrailerData>("TrailerData");
        ComponentRegistry::Register<TrailerMenuScript>("TrailerMenuScript");
        ComponentRegistry::Register<WalkDistanceCalculater>("WalkDistanceCalculater");
        ComponentRegistry::Register<CircleObject>("CircleObject");
        ComponentRegistry::Register<SurvivalMapSceneDetails>("SurvivalMapSceneDetails");
        // Comes without an include of its own name, as its declaration is brought in by another
        // header. SurvivalPlaneController on the next line does have one.
        ComponentRegistry::Register<SurvivalPlanePath>("SurvivalPlanePath");
        ComponentRegistry::Register<SurvivalPlaneController>("SurvivalPlaneController");
        ComponentRegistry::Register<TeamSpawnPoints>("TeamSpawnPoints");
        ComponentRegistry::Register<RoomArea>("RoomArea");
        // The mineral hunt mode has its level manager, bot controller and point types together
        // here, apart from MineralManager and MineralObject above. MineralPointObject and
        // MineralObject are separate classes, and only MineralObject has a remote method call in
        // this list.
        ComponentRegistry::Register<LevelManagerMineralHunt>("LevelManagerMineralHunt");
        ComponentRegistry::Register<BotPlayerController>("BotPlayerController");
        ComponentRegistry::Register<MineralPointManager>("MineralPointManager");
        ComponentRegistry::Register<MineralPointObject>("MineralPointObject");
        // The general class is registered beside HeadBodyPart, so content can name either one.
        // Only HeadBodyPart has an include under its own name.
        ComponentRegistry::Register<BodyPart>("BodyPart");
        ComponentRegistry::Register<HeadBodyPart>("HeadBodyPart");
        ComponentRegistry::Register<ClothManager>("ClothManager");
        ComponentRegistry::Register<InGameLoadoutPopup>("InGameLoadoutPopup");
        ComponentRegistry::Register<LoadoutWeaponItem>("LoadoutWeaponItem");
        // Registered next to WaponSkinManagerForBucky, whose key lacks the "e" of "Weapon". The
        // two strings look alike but are separate names for separate classes, so a search for
        // "WeaponSkinManager" finds just the first.
        ComponentRegistry::Register<WeaponSkinManager>("WeaponSkinManager");
        ComponentRegistry::Register<WaponSkinManagerForBucky>("WaponSkinManagerForBucky");
        ComponentRegistry::Register<PreviewPlayerController>("PreviewPlayerController");
        ComponentRegistry::Register<Weapon3dPreview>("Weapon3dPreview");
        ComponentRegistry::Register<SyncItemCollection>("SyncItemCollection");
        // Comes right after the registration, so the name and the remote methods of this class can
        // be moved or removed together.
        SyncItemCollection::RegisterRemoteMethods();
        ComponentRegistry::Register<AudioOnProximity>("AudioOnProximity");
        ComponentRegistry::Register<ProximityAudioSource>("ProximityAudioSource");
        ComponentRegistry::Register<Boundry>("Boundry");
        ComponentRegistry::Register<MP_AI>("MP_AI");
        MP_AI::RegisterRemoteMethods();
        // Three weapon classes have nearly the same name: AI_MP_ShooterWeapon here,
        // MP_AiShooterWeapon a few lines down and MP_ShooterWeapon after the indicators. They come
        // from three different folders and none replaces another. The order of the parts and the
        // case of "Ai" are what tell their keys apart.
        ComponentRegistry::Register<AI_MP_ShooterWeapon>("AI_MP_ShooterWeapon");
        ComponentRegistry::Register<MP_vAIShooterManager>("MP_vAIShooterManager");
        // The AI classes repeat the pattern of the player's: MP_AI, this manager,
        // MP_vControlAIShooter and MP_vAIHeadTrack each need their own call, while the two AI
        // weapon classes are given names only.
        MP_vAIShooterManager::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vControlAIShooter>("MP_vControlAIShooter");
        MP_vControlAIShooter::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_vAIHeadTrack>("MP_vAIHeadTrack");
        MP_vAIHeadTrack::RegisterRemoteMethods();
        ComponentRegistry::Register<MP_AiShooterWeapon>("MP_AiShooterWeapon");
        // This key and CollectabelSpawnPoint below end the first word in "-bel", while the gold
        // coin and ammo spawn points use "-ble". When looking for collectables in code or content,
        // search for both.
        ComponentRegistry::Register<CollectabelItemManger>("CollectabelItemManger");
        ComponentRegistry::Register<GoldCoinCollectableSpawnPoint>("GoldCoinCollectableSpawnPoint");
        ComponentRegistry::Register<AmmoCollectableSpawnPoint>("AmmoCollectableSpawnPoint");
        ComponentRegistry::Register<LootBox>("LootBox");
        ComponentRegistry::Register<CollectabelSpawnPoint>("CollectabelSpawnPoint");
        ComponentRegistry::Register<ReachPoint>("ReachPoint");
        ComponentRegistry::Register<ReachPointManager>("ReachPointManager");
        ComponentRegistry::Register<ReachPointIndicator>("ReachPointIndicator");
        ComponentRegistry::Register<EnemyTargetIndicator>("EnemyTargetIndicator");
        ComponentRegistry::Register<AmmoTargetIndicator>("AmmoTargetIndicator");
        // Weapon, projectile and arrow are registered without remote method calls here; the
        // shooter manager and the shooter input above have them.
        ComponentRegistry::Register<MP_ShooterWeapon>("MP_ShooterWeapon");
        ComponentRegistry::Register<MP_Projectile>("MP_Projectile");
        ComponentRegistry::Register<ArrowView>("ArrowView");
        ComponentRegistry::Register<NetworkCulling>("NetworkCulling");
        // Comes from the multiplayer player headers, although its name matches the EnableIf types
        // of the lobby registered near the end of the list.
        ComponentRegistry::Register<EnableIfMine>("EnableIfMine");
        ComponentRegistry::Register<PlayerNameBar>("PlayerNameBar");
        ComponentRegistry::Register<VoiceChat>("VoiceChat");
        // Two separate classes around the realtime connection, both registered as components.
        // NetworkManager, registered earlier, is a third, and neither of these replaces it.
        ComponentRegistry::Register<MyRealtimeManager>("MyRealtimeManager");
        ComponentRegistry::Register<RealtimeRoomManager>("RealtimeRoomManager");
        ComponentRegistry::Register<Demo>("Demo");
        ComponentRegistry::Register<StoryLine>("StoryLine");
        ComponentRegistry::Register<StoryItem>("StoryItem");
        ComponentRegistry::Register<LoginScene>("LoginScene");
        ComponentRegistry::Register<ChooseAvatar>("ChooseAvatar");
        ComponentRegistry::Register<AvatarSelectionItem>("AvatarSelectionItem");
        ComponentRegistry::Register<BuyAssetManager>("BuyAssetManager");
        ComponentRegistry::Register<BuyAssetItem>("BuyAssetItem");
        ComponentRegistry::Register<StoreManager>("StoreManager");
        // ShortPackUI and LongPackUI have no includes of their own; both rely on a declaration in
        // another header. StoreManager above is registered under its own header's name.
        ComponentRegistry::Register<ShortPackUI>("ShortPackUI");
        ComponentRegistry::Register<LongPackUI>("LongPackUI");
        ComponentRegistry::Register<BannerSideShow>("BannerSideShow");
        ComponentRegistry::Register<CurrencyBalanceUI>("CurrencyBalanceUI");
        // Hands over to the rewards module, which keeps its registrations in a function of its
        // own. It runs inside the same once block, after the store types above and before the
        // loadout types below. Look there as well when a reward type cannot be found in this list.
        RegisterRewardsTypes();
        ComponentRegistry::Register<LoadoutPopup>("LoadoutPopup");
        ComponentRegistry::Register<CharecterClothSelection>("CharecterClothSelection");
        // Three item classes with close names follow within a few lines: ClothSelectionPlayerItem,
        // PlayerSelectionItem and ClothSelectionItem. Only PlayerSelectionItem has an include
        // named after it, so the other two come in through another header.
        ComponentRegistry::Register<ClothSelectionPlayerItem>("ClothSelectionPlayerItem");
        ComponentRegistry::Register<PlayerSelectionItem>("PlayerSelectionItem");
        ComponentRegistry::Register<ScreenshotManager>("ScreenshotManager");
        ComponentRegistry::Register<ClothSelectionItem>("ClothSelectionItem");
        ComponentRegistry::Register<LoadoutWeaponItem>("LoadoutWeaponItem");
        ComponentRegistry::Register<ProfileImagePanel>("ProfileImagePanel");
        ComponentRegistry::Register<ProfileEffectGroup>("ProfileEffectGroup");
        ComponentRegistry::Register<ImageDownloader>("ImageDownloader");
        ComponentRegistry::Register<AdManager>("AdManager");
        ComponentRegistry::Register<ResponsiveBG>("ResponsiveBG");
        ComponentRegistry::Register<DoubleClickButton>("DoubleClickButton");
        ComponentRegistry::Register<CenterInScroll>("CenterInScroll");
        ComponentRegistry::Register<TextAnimation>("TextAnimation");
        // Registered on every platform together with PCOnlyObject. The list has no platform
        // switch, so content naming either type resolves everywhere and the choice between them is
        // not made here.
        ComponentRegistry::Register<MobileOnlyObject>("MobileOnlyObject");
        ComponentRegistry::Register<PCOnlyObject>("PCOnlyObject");
        ComponentRegistry::Register<OnTapUI>("OnTapUI");
        ComponentRegistry::Register<ImageHighlightZoomAnim>("ImageHighlightZoomAnim");
        ComponentRegistry::Register<TextLinkClicker>("TextLinkClicker");
        ComponentRegistry::Register<PathAnimator>("PathAnimator");
        ComponentRegistry::Register<PatternMoving>("PatternMoving");
        ComponentRegistry::Register<ArrowMaterialAnimation>("ArrowMaterialAnimation");
        // The key repeats the spelling of the class letter for letter. Correcting only one of the
        // two would either break the build or leave content asking for a name that is no longer
        // bound.
        ComponentRegistry::Register<WebSeviceData>("WebSeviceData");
        // Starts with a lower-case letter, unlike the keys around it; keep the case as it is.
        ComponentRegistry::Register<typewriterUI>("typewriterUI");
        ComponentRegistry::Register<AutoRotate>("AutoRotate");
        ComponentRegistry::Register<ButtonSound>("ButtonSound");
        ComponentRegistry::Register<CoustomUiAnimation>("CoustomUiAnimation");
        ComponentRegistry::Register<LoadingScreen>("LoadingScreen");
        ComponentRegistry::Register<MoveUiObject>("MoveUiObject");
        ComponentRegistry::Register<MovieUiImage>("MovieUiImage");
        ComponentRegistry::Register<NumberAnimation>("NumberAnimation");
        ComponentRegistry::Register<PointerClickSound>("PointerClickSound");
        ComponentRegistry::Register<ReportAnalyticEventButton>("ReportAnalyticEventButton");
        ComponentRegistry::Register<ScaleAnimation>("ScaleAnimation");
        ComponentRegistry::Register<ScaleObject>("ScaleObject");
        ComponentRegistry::Register<SetupGameControls>("SetupGameControls");
        ComponentRegistry::Register<ToggleColorChange>("ToggleColorChange");
        ComponentRegistry::Register<UICoustmize>("UICoustmize");
        ComponentRegistry::Register<UIDrag>("UIDrag");
        ComponentRegistry::Register<MusicItem>("MusicItem");
        ComponentRegistry::Register<MusicManager>("MusicManager");
        // The popup, the UI and the setting panel for weapons are three components with a key
        // each. LoadoutPopup, InGameLoadoutPopup and LoadoutWeaponItem are registered separately
        // above, so weapon screens are spread over more than one part of the list.
        ComponentRegistry::Register<WeaponSelectionPopup>("WeaponSelectionPopup");
        ComponentRegistry::Register<WeaponSelectionUI>("WeaponSelectionUI");
        ComponentRegistry::Register<WeaponSettingPanel>("WeaponSettingPanel");
        ComponentRegistry::Register<HomeScene>("HomeScene");
        ComponentRegistry::Register<HomeSceneChaosParticle>("HomeSceneChaosParticle");
        ComponentRegistry::Register<MultiplayerModePopup>("MultiplayerModePopup");
        ComponentRegistry::Register<MapSelectItem>("MapSelectItem");
        ComponentRegistry::Register<LevelSelectionPopup>("LevelSelectionPopup");
        ComponentRegistry::Register<LevelMapItem>("LevelMapItem");
        ComponentRegistry::Register<UiLineMap>("UiLineMap");
        // The party and game request types come from the social headers but are registered here
        // directly, not by RegisterSocialTypes() below. A social type may therefore be found in
        // either place, and it is worth checking both before adding one.
        ComponentRegistry::Register<PartyUI>("PartyUI");
        ComponentRegistry::Register<PartyPlayerUI>("PartyPlayerUI");
        ComponentRegistry::Register<SettingScreen>("SettingScreen");
        ComponentRegistry::Register<RateUsPopup>("RateUsPopup");
        ComponentRegistry::Register<PartyManager>("PartyManager");
        ComponentRegistry::Register<GameRequestPopup>("GameRequestPopup");
        // Lets the social module register its types from its own function, within the same once
        // block and after the party types above. If that function threw, the flag would stay unset
        // and the whole list would run again on the next call.
        RegisterSocialTypes();
        // The level UI has a plain class and one each for death match, mineral hunt and survival.
        // The game over controllers below have a plain class, death match and survival, but no
        // separate class for mineral hunt in this list.
        ComponentRegistry::Register<LevelUI>("LevelUI");
        ComponentRegistry::Register<LevelUIDeathMatch>("LevelUIDeathMatch");
        ComponentRegistry::Register<LevelUIMineralHunt>("LevelUIMineralHunt");
        ComponentRegistry::Register<LevelUISurvivalMode>("LevelUISurvivalMode");
        ComponentRegistry::Register<ScoreBoardItem>("ScoreBoardItem");
        ComponentRegistry::Register<GameOverControllerDeathMatch>("GameOverControllerDeathMatch");
        ComponentRegistry::Register<GameOverController>("GameOverController");
        ComponentRegistry::Register<GameOverControllerSurvival>("GameOverControllerSurvival");
        // The "over" in this key is lower case, while the controllers above write "GameOver". It
        // also has no include of its own name and depends on another header for its declaration.
        ComponentRegistry::Register<GameoverSurvivalPlayerUI>("GameoverSurvivalPlayerUI");
        ComponentRegistry::Register<GameStartPopup>("GameStartPopup");
        ComponentRegistry::Register<OnScreenControlManager>("OnScreenControlManager");
        ComponentRegistry::Register<OnScreenControlInventory>("OnScreenControlInventory");
        ComponentRegistry::Register<DeathDisableObject>("DeathDisableObject");
        ComponentRegistry::Register<CompassBar>("CompassBar");
        ComponentRegistry::Register<TargetIndicator>("TargetIndicator");
        ComponentRegistry::Register<HeadshotEffect>("HeadshotEffect");
        // This type and MissionUiItem are components, although their headers lie beside those of
        // the missions. The missions themselves are assets and are registered at the end, so the
        // word "Mission" in a name does not tell which of the two calls it needs.
        ComponentRegistry::Register<MissionDisplayItem>("MissionDisplayItem");
        ComponentRegistry::Register<MissionUiItem>("MissionUiItem");
        ComponentRegistry::Register<MapFlag>("MapFlag");
        ComponentRegistry::Register<GlobalMap>("GlobalMap");
        ComponentRegistry::Register<LocalMap>("LocalMap");
        ComponentRegistry::Register<FlagTrail>("FlagTrail");
        // The last of five map types from one folder: the flag, the global and local maps, the
        // trail and this manager. Each is bound separately, so naming the manager in content does
        // not bring in the others by name.
        ComponentRegistry::Register<MiniMapManager>("MiniMapManager");
        ComponentRegistry::Register<KillMsgUi>("KillMsgUi");
        ComponentRegistry::Register<KillShotUI>("KillShotUI");
        ComponentRegistry::Register<TutorialStandIn>("TutorialStandIn");
        // The scripted "openScene" step uses this class through its static intance pointer, not
        // through the name bound here, and waits while that pointer is null.
        ComponentRegistry::Register<GeneralFunction>("GeneralFunction");
        ComponentRegistry::Register<QXSocketIOComponent>("QXSocketIOComponent");
        ComponentRegistry::Register<EmptySceneManager>("EmptySceneManager");
        // The plain popup has its own key beside four variants for canvas group, scale, move and
        // group move. AnimMovePopup and AnimGroupMovePopup differ by one word in the middle, so
        // take care when copying a line. AnimPopupManager and AnimMenu complete the set.
        ComponentRegistry::Register<AnimPopup>("AnimPopup");
        ComponentRegistry::Register<AnimCanvasGroupPopup>("AnimCanvasGroupPopup");
        ComponentRegistry::Register<AnimScalePopup>("AnimScalePopup");
        ComponentRegistry::Register<AnimMovePopup>("AnimMovePopup");
        ComponentRegistry::Register<AnimGroupMovePopup>("AnimGroupMovePopup");
        ComponentRegistry::Register<AnimPopupManager>("AnimPopupManager");
        ComponentRegistry::Register<AnimMenu>("AnimMenu");
        // A component, while AssetBundleSetting, from the same folder, is registered as an asset
        // at the end. Swapping the two calls would bind the name to the wrong kind of type.
        ComponentRegistry::Register<AssetBundleManager>("AssetBundleManager");
        // The component counterpart to the asset bound as "GameData" below. The two keys share a
        // beginning but are registered through different calls, so "GameData" is not a short form
        // of this name.
        ComponentRegistry::Register<GameDataComponent>("GameDataComponent");
        ComponentRegistry::Register<NotificationManager>("NotificationManager");
        ComponentRegistry::Register<FBManger>("FBManger");
        ComponentRegistry::Register<AnalyticsInit>("AnalyticsInit");
        // The lobby's types start here and run up to RoomButton. None of them has a remote method
        // call in this list. They are plain bindings, so their order among themselves can change
        // without altering which class a name leads to.
        ComponentRegistry::Register<UICoreLogic>("UICoreLogic");
        ComponentRegistry::Register<GenericCountDown>("GenericCountDown");
        ComponentRegistry::Register<Counter>("Counter");
        ComponentRegistry::Register<ValueNavigator>("ValueNavigator");
        // Different from PlayerList and PlayerListObject, registered near the end of the lobby
        // types.
        ComponentRegistry::Register<ExamplePlayerList>("ExamplePlayerList");
        ComponentRegistry::Register<SetWorldMusic>("SetWorldMusic");
        // This class and AutoConnect come from the lobby's Testing folder but are registered
        // without a condition, so their names are bound in ordinary builds too.
        ComponentRegistry::Register<NetworkControl>("NetworkControl");
        ComponentRegistry::Register<AutoConnect>("AutoConnect");
        ComponentRegistry::Register<PreviewCamera>("PreviewCamera");
        ComponentRegistry::Register<SetLoadingScreen>("SetLoadingScreen");
        // A general event caller and, after it, the button for kicking players; both are given
        // names only. CallNetworkEvents, registered much earlier, is a separate class and does
        // have remote methods set up.
        ComponentRegistry::Register<GenericEventCaller>("GenericEventCaller");
        ComponentRegistry::Register<KickPlayerButton>("KickPlayerButton");
        // Five lobby types share the EnableIf prefix, each for one condition. A new condition
        // needs its own class, include and line, since the registry is given full names and not a
        // prefix with a parameter.
        ComponentRegistry::Register<EnableIfAllPlayersReady>("EnableIfAllPlayersReady");
        ComponentRegistry::Register<EnableIfChatConnected>("EnableIfChatConnected");
        ComponentRegistry::Register<EnableIfOwner>("EnableIfOwner");
        ComponentRegistry::Register<EnableIfSessionType>("EnableIfSessionType");
        ComponentRegistry::Register<EnableIfTeam>("EnableIfTeam");
        // Nine Track types follow the same scheme, one key per tracked value. TrackSelectedTeam
        // and TrackSessionType have counterparts among the EnableIf types above, but are bound on
        // their own.
        ComponentRegistry::Register<TrackConnectionStatus>("TrackConnectionStatus");
        ComponentRegistry::Register<TrackPlayerCount>("TrackPlayerCount");
        ComponentRegistry::Register<TrackRandomSceneList>("TrackRandomSceneList");
        ComponentRegistry::Register<TrackRoomName>("TrackRoomName");
        ComponentRegistry::Register<TrackSavedSceneName>("TrackSavedSceneName");
        ComponentRegistry::Register<TrackSelectedPlayer>("TrackSelectedPlayer");
        ComponentRegistry::Register<TrackSelectedTeam>("TrackSelectedTeam");
        ComponentRegistry::Register<TrackSessionType>("TrackSessionType");
        ComponentRegistry::Register<TrackVotes>("TrackVotes");
        // Players and rooms have a class each, bound under plural names. RoomButton and
        // PlayerListObject, a few lines down, are singular and are separate types.
        ComponentRegistry::Register<VisualizePlayers>("VisualizePlayers");
        ComponentRegistry::Register<VisualizeRooms>("VisualizeRooms");
        // ExampleUI and PlayerPrefabCheck come from a Legacy folder, as does Counter above. Their
        // names stay bound, so content that still uses them resolves; check the content before
        // dropping a line.
        ComponentRegistry::Register<ExampleUI>("ExampleUI");
        ComponentRegistry::Register<PlayerPrefabCheck>("PlayerPrefabCheck");
        ComponentRegistry::Register<PlayerList>("PlayerList");
        ComponentRegistry::Register<PlayerListObject>("PlayerListObject");
        ComponentRegistry::Register<RoomButton>("RoomButton");
        // From here on the entries are assets, so they use RegisterAsset. The key is "GameData"
        // although the class is GameDataAsset. Together with "SceneDatabase" above it is one of
        // two names in the list that differ from their class, and both leave out the ending
        // "Asset".
        ComponentRegistry::RegisterAsset<GameDataAsset>("GameData");
        // Unlike the line above, the key is the full class name, although this header lies in the
        // same folder. There is no rule from which a key could be worked out, so read it from the
        // list.
        ComponentRegistry::RegisterAsset<ItemListData>("ItemListData");
        ComponentRegistry::RegisterAsset<AssetBundleSetting>("AssetBundleSetting");
        // Level is data, while LevelManager, LevelUI and LevelSceneDetails above are components.
        // The short name stands for the asset alone.
        ComponentRegistry::RegisterAsset<Level>("Level");
        // The general mission has a key beside those of the specific ones, so content can name it
        // directly. No include is named after it; the declaration comes in through another header,
        // while the six mission types below have includes of their own.
        ComponentRegistry::RegisterAsset<Mission>("Mission");
        ComponentRegistry::RegisterAsset<MissionKillEnemy>("MissionKillEnemy");
        ComponentRegistry::RegisterAsset<MissionCreatureKill>("MissionCreatureKill");
        ComponentRegistry::RegisterAsset<MissionCreatureCapture>("MissionCreatureCapture");
        // Separate from the kill and capture missions above. Content has to name this type to get
        // it, because nothing here combines the other two.
        ComponentRegistry::RegisterAsset<MissionCreatureBoth>("MissionCreatureBoth");
        ComponentRegistry::RegisterAsset<MissionMineral>("MissionMineral");
        // Written without the second "i" in the class, the header and the key alike, so a search
        // for "Mission" passes it by. As the last line of the block, it is followed by the flag
        // being set, after which waiting callers go on.
        ComponentRegistry::RegisterAsset<MissonHostage>("MissonHostage");
    });
}

}  // namespace game
