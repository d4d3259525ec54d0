/*
 * Starts a one-shot timer of stayFor on start; when it ends, the tutorial flags are set first and
 * the home scene is requested last.
 */
#include <game/match/TutorialStandIn.h>

#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

namespace game {

void TutorialStandIn::Serialize(engine::Archive& archive) { archive.Field("stayFor", stayFor); }

void TutorialStandIn::OnStart() {
    base::Log::Info("game.match", "Tutorial level started");
    // The singleton may be null, here and when the timer fires, so both uses check it.
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "Loading...", "");
    Schedule("FinishTutorial", stayFor, [] {
        GameManager::isTutorialPlayed(true);
        GameManager::isTutorialOn = false;
        if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("Tutorial finished");
    });
}

}  // namespace game
