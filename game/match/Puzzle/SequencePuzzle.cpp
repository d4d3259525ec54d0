#include <game/match/Puzzle/SequencePuzzle.h>

#include <engine/core/SceneObject.h>

#include <base/Log.h>

namespace game {
namespace {
constexpr const char* kLog = "game.match";
}  // namespace

void SequencePuzzle::Serialize(engine::Archive& a) {
    PuzzleBase::Serialize(a);
    a.Field("correctSequence", correctSequence);
    a.Field("blocks", blocks);
    a.Method("ValidateSequence", &SequencePuzzle::ValidateSequence);
}

void SequencePuzzle::OnCreate() {
    const engine::Ref<SequencePuzzle> self(this);
    for (const engine::Ref<BlockController>& block : blocks) {
        if (block) block->OnBlockActivated.AddListener(self, &SequencePuzzle::ValidateSequence);
    }
}

void SequencePuzzle::ValidateSequence(std::int32_t blockID) {
    // Once solved, further presses change nothing: the solved puzzle stays solved.
    if (solved_) return;
    currentSequence.push_back(blockID);
    for (std::size_t i = 0; i < currentSequence.size(); ++i) {
        if (i >= correctSequence.size() || currentSequence[i] != correctSequence[i]) {
            base::Log::Info(kLog, "Incorrect sequence! Resetting.");
            ResetPuzzle();
            return;
        }
    }
    if (currentSequence.size() == correctSequence.size()) {
        solved_ = true;
        base::Log::Info(kLog, "Sequence Puzzle Solved!");
        OnPuzzleSolved.Raise();
    }
}

void SequencePuzzle::ResetPuzzle() {
    currentSequence.clear();
    solved_ = false;
    for (const engine::Ref<BlockController>& block : engine::FindObjectsOfType<BlockController>()) block->ResetBlock();
    base::Log::Info(kLog, "Sequence Puzzle Reset!");
}

}  // namespace game
