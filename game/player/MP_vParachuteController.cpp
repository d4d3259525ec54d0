/*
 * Keeps one character's parachute in step across clients by splitting each call on ownership. The
 * owner tests the conditions, sends a buffered call to the others and then runs the kit's opening
 * or closing; a copy carries out the change without testing or sending. Both exit methods meet in
 * Exit and differ only in the state they pass. Flight physics and collision checks reach the kit
 * on the owner alone.
 */
#include <game/player/MP_vParachuteController.h>

#include <engine/content/Archive.h>
#include <netplay/Network.h>

#include <cstdint>

namespace game {

void MP_vParachuteController::Serialize(engine::Archive& a) { kit::ParachuteController::Serialize(a); }

void MP_vParachuteController::OnCreate() {
    kit::ParachuteController::OnCreate();
    view_ = {};
    openingCopy_ = false;
}

engine::Ref<netplay::NetView> MP_vParachuteController::View() const {
    if (!view_) view_ = netplay::Network::ViewOf(*this);
    return view_;
}

// No view counts as not owned, so such an object takes the copy's branches.
bool MP_vParachuteController::OwnedHere() const {
    const engine::Ref<netplay::NetView> view = View();
    return view && view->OwnedHere();
}

void MP_vParachuteController::OpenParachute() {
    if (!OwnedHere()) {
        // The flag marks a call that arrives while ForceOpenParachute below is running: it goes
        // straight to the kit, where forcing the opening again would recurse.
        if (openingCopy_) {
            kit::ParachuteController::OpenParachute();
            return;
        }
        // The owner has checked height, ground and timing; the copy's own body may disagree.
        openingCopy_ = true;
        ForceOpenParachute();
        openingCopy_ = false;
        return;
    }
    if (!OpenConditions()) return;
    if (const engine::Ref<netplay::NetView> view = View()) {
        (void)view->Rpc("RPC_OpenParachute", net::room::Target::OthersBuffered);
    }
    kit::ParachuteController::OpenParachute();
}

void MP_vParachuteController::ExitParachute() { Exit(kExitOnGround); }

void MP_vParachuteController::ExitParachuteImmedite() { Exit(kExitImmediate); }

void MP_vParachuteController::Exit(int state) {
    if (!OwnedHere()) {
        // Closing hands the body back to its own locomotion; a copy stays the stream's puppet.
        const bool puppet = controller && controller->animationsOff;
        // Stored before CloseParachute, which takes no argument, so this field is how the state
        // can reach it.
        exitState = state;
        CloseParachute();
        if (controller && puppet) controller->animationsOff = true;
        return;
    }
    // With no parachute in use, nothing is sent, stored or closed.
    if (!usingParachute) return;
    if (const engine::Ref<netplay::NetView> view = View()) {
        (void)view->Rpc("RPC_ExitParachute", net::room::Target::OthersBuffered, static_cast<std::int32_t>(state));
    }
    exitState = state;
    CloseParachute();
}

void MP_vParachuteController::ParachutePhysicsStep() {
    if (OwnedHere()) kit::ParachuteController::ParachutePhysicsStep();
}

void MP_vParachuteController::CheckCollision(const engine::Collision& collision) {
    if (OwnedHere()) kit::ParachuteController::CheckCollision(collision);
}

}  // namespace game
