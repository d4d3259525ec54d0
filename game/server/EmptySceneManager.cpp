/*
 * Leads the player out of the transit scene in one pass: it restores normal time, drops a
 * remaining room connection and then acts on the state of the socket. A connected socket leads to
 * a user update or the home scene, and an idle one is started.
 */
#include <game/server/EmptySceneManager.h>

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>

namespace game {

void EmptySceneManager::Serialize(engine::Archive& archive) { archive.Method("OnReload", &EmptySceneManager::OnReload); }

void EmptySceneManager::OnStart() { StartRoutine(StartSequence()); }

void EmptySceneManager::OnDestroyed() {
    // Another controller's registration is left alone.
    if (instance.Get() == this) instance = {};
}

void EmptySceneManager::OnReload() {
    if (GeneralFunction::intance) GeneralFunction::intance->LoadSceneByName("Login", 0);
}

engine::Routine EmptySceneManager::StartSequence() {
    if (!instance) instance = engine::Ref<EmptySceneManager>(this);
    engine::Clock::Current().SetScale(1.0);
    if (MyRealtimeManager::IsConnected()) {
        MyRealtimeManager::DisconnectFromRoomService("From EmptyScene For Rejoin ");
        // Bounded: a disconnect that never completes must not strand the player here.
        const double start = engine::Clock::Current().RealTime();
        while (MyRealtimeManager::IsConnected() && engine::Clock::Current().RealTime() - start < kRoomDisconnectTimeout) {
            co_await engine::Seconds{0.1};
        }
    }
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    // Without a session or socket there is nothing to resume, so the sequence ends.
    if (!session || !session->socketIo) co_return;
    if (session->socketIo->IsConnected()) {
        // No login data yet, so the user's details are requested first.
        if (session->lastLoginData.is_null()) {
            session->UpdateUserDetail();
        } else if (!PartyManager::isRejoingGame) {
            base::Log::Info("game.server", "Skip UpdateUserDetail and RedirectToHomeScene from EmptyScene");
            session->RedirectToHomeScene();
        }
    } else if (!session->socketIo->IsReconnecting()) {
        session->StartSocket();
    }
}

}  // namespace game
