/*
 * Leads the player along an ordered list of reach points by index. setupReachPoint makes the
 * markers and switches the points off, ActivateFirstReachPoint starts at the index from the level
 * data, and later calls step on or jump to the end, switching off the current point before another
 * goes on. currentReachPointIndex ties these calls together, as it tells them which point to
 * switch off.
 */
#include <game/match/Indicator/ReachPointManager.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelSceneDetails.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>

namespace game {

namespace {
constexpr const char* kLog = "match.reach";
}

void ReachPointManager::Serialize(engine::Archive& a) {
    a.Field("canvas", canvas);
    a.Field("reachPoints", reachPoints);
    a.Field("uiReachPrefab", uiReachPrefab);
    a.Field("ActivateClip", ActivateClip);
    a.Field("ReachClip", ReachClip);
    a.Field("LastMsgString", LastMsgString);
    a.Method("ActivateFirstReachPoint", &ReachPointManager::ActivateFirstReachPoint);
    a.Method("ActivateNextReachPoint", &ReachPointManager::ActivateNextReachPoint);
    a.Method("ActivateLastReachPoint", &ReachPointManager::ActivateLastReachPoint);
    a.Method("DeactivateAllReachPoint", &ReachPointManager::DeactivateAllReachPoint);
}

void ReachPointManager::OnStart() {
    if (!instance) instance = engine::Ref<ReachPointManager>(this);
}

void ReachPointManager::OnDestroyed() {
    // Checked so that destroying a second manager does not clear the reference to the first.
    if (instance.Get() == this) instance = {};
}

// An index outside the list and an empty slot both give an empty reference, so callers need one
// test.
engine::Ref<ReachPoint> ReachPointManager::At(int index) const {
    if (index < 0 || index >= static_cast<int>(reachPoints.size())) return {};
    return reachPoints[static_cast<std::size_t>(index)];
}

void ReachPointManager::setupReachPoint() {
    for (const engine::Ref<ReachPoint>& point : reachPoints) {
        if (point) point->SetupReachPointIndicator(uiReachPrefab, canvas, point->isLastReachPoint);
    }
}

void ReachPointManager::ActivateFirstReachPoint() {
    const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
    const LevelSceneData* data = details ? details->currentLevel() : nullptr;
    if (!data) return;
    if (reachPoints.empty()) return;
    const int first = data->FirstReachPointIndex;
    const engine::Ref<ReachPoint> point = At(first);
    if (!point) {
        // A scene whose first index is outside its chain: no point to lead to.
        base::Log::Error(kLog, "the first reach point " + std::to_string(first) + " is not in the chain of " +
                                   std::to_string(reachPoints.size()) + "; the chain does not start");
        return;
    }
    point->Activate();
    if (point->showReachMessage) {
        if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->ShowReachMessage("To begin your adventure, please reach the Reachpoint..");
    }
    // Set only after the point was found, so a failed start leaves the index as it was.
    currentReachPointIndex = first;
    if (const engine::Ref<ReachPoint> last = reachPoints.back()) last->isLastReachPoint = true;
}

void ReachPointManager::ActivateNextReachPoint() {
    // Each call moves the chain once, even when several are pending.
    const engine::Ref<ReachPointManager> self(this);
    Schedule("ActivateNextReachPointInvoke", 0.25, [self] { self->ActivateNextReachPointInvoke(); });
}

void ReachPointManager::ActivateNextReachPointInvoke() {
    // The size is made signed before 1 is taken off: an empty list gives -1 and returns, where an
    // unsigned 0 - 1 would wrap to a huge number. With 4 points, index 3 is the end and further
    // calls do nothing.
    if (currentReachPointIndex >= static_cast<int>(reachPoints.size()) - 1) return;
    if (const engine::Ref<ReachPoint> current = At(currentReachPointIndex)) current->Deactivate();
    // An empty slot still uses up a step: the index moves on and no point is activated.
    ++currentReachPointIndex;
    const engine::Ref<ReachPoint> next = At(currentReachPointIndex);
    if (next) next->Activate();
    if (ActivateClip) GameManager::PlaySFXSound(engine::ClipOf(ActivateClip), 1.0f);
    // In the tutorial the chain has already moved by now; just the messages are left out.
    if (GameManager::isTutorialOn) return;
    const engine::Ref<LevelUI> ui = LevelUI::instance;
    if (!ui) return;
    ui->DisplayNextReachPointMsg();
    if (next && next->showReachMessage && !next->isLastReachPoint) {
        ui->ShowReachMessage("Please reach the next Reachpoint to continue your journey.");
    } else {
        ui->ShowReachMessage("Head to the next reach point to complete your mission!");
    }
}

void ReachPointManager::ActivateLastReachPoint() {
    if (reachPoints.empty()) return;
    // With index 1 of 5 points current, point 1 goes off and the index jumps to 4, passing over 2
    // and 3 without activating them.
    if (const engine::Ref<ReachPoint> current = At(currentReachPointIndex)) current->Deactivate();
    currentReachPointIndex = static_cast<int>(reachPoints.size()) - 1;
    const engine::Ref<ReachPoint> last = At(currentReachPointIndex);
    if (!last) return;
    last->Activate();
    if (last->showReachMessage) {
        if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->ShowReachMessage(LastMsgString);
    }
}

// currentReachPointIndex stays as it is, so a later ActivateNextReachPoint goes on from the same
// place.
void ReachPointManager::DeactivateAllReachPoint() {
    for (const engine::Ref<ReachPoint>& point : reachPoints) {
        if (point) point->Deactivate();
    }
}

}  // namespace game
