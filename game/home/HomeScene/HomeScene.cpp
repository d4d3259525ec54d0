#include <game/home/HomeScene/HomeScene.h>

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/Network.h>

namespace game {

void HomeScene::Serialize(engine::Archive& archive) {
    archive.Field("dailyRewardsPopup", dailyRewardsPopup);
    archive.Field("BGMusicSource", BGMusicSource);
    archive.Method("Logout", &HomeScene::Logout);
}

void HomeScene::Logout() {
    if (GeneralFunction::intance) GeneralFunction::intance->Logout();
}

void HomeScene::OnCreate() { instance = engine::Ref<HomeScene>(this); }

void HomeScene::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void HomeScene::OnStart() {
    base::Log::Info("game.home", "HomeScene started");
    StartRoutine(LeaveRoomService());
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (!session || !session->socketIo) return;
    if (!session->socketIo->IsConnected() && !session->socketIo->IsReconnecting()) {
        session->StartSocket();
    } else if (session->socketIo->IsConnected() && session->lastLoginData.is_null()) {
        session->UpdateUserDetail();
    } else if (session->socketIo->IsConnected() && !PartyManager::isRejoingGame) {
        session->RedirectToHomeScene();
    }
}

engine::Routine HomeScene::LeaveRoomService() {
    auto searching = engine::While([] { return MyRealtimeManager::IsFindingBestRegion(); });
    co_await std::move(searching);
    if (MyRealtimeManager::IsConnected()) MyRealtimeManager::DisconnectFromRoomService("Home scene start method");
    // Leaving an offline room keeps the client offline; the hub's own rooms (the lobby's
    // sessions) are the relay's, so offline play ends here.
    if (MyRealtimeManager::IsOfflineMode()) {
        if (net::room::RoomClient* room = netplay::Network::Room()) (void)room->SetOfflineMode(false);
    }
}

// The hub's panels come with the hub scene; until then there is nothing to refresh.
void HomeScene::UpdateUI() {}

void HomeScene::ContinueToHomeScene() {
    base::Log::Info("game.home", "ContinueToHomeScene");
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "Loading...", "");
}

bool HomeScene::GiveDailyDealAdsRewards(std::string_view /*id*/) { return false; }

void HomeScene::InvokeHomeSceneStartUpAction() {
    std::function<void()> action = std::move(homeSceneStartUpAction);
    homeSceneStartUpAction = nullptr;
    if (action) action();
    base::Log::Info("game.home", "InvokeHomeSceneStartUpAction");
}

}  // namespace game
