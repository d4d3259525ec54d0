/*
 * Checks the order in which blocks are lit against `correctSequence`. A lit block reports its id
 * to `ValidateSequence`, which extends `currentSequence`, resets on a mismatch, solves on a full
 * match and shares the list. `RPC_PuzzleState` takes the authority's list and replays what is
 * missing by lighting blocks, which leads back into `ValidateSequence`.
 */
#include <game/match/Puzzle/SequencePuzzle.h>

#include <game/match/GameScene/PropNetwork.h>

#include <algorithm>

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

void SequencePuzzle::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<SequencePuzzle>("RPC_PuzzleState", &SequencePuzzle::RPC_PuzzleState);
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
        // With 2, 0, 1 as the solution, pressing 2 and then 1 fails at index 1 and clears both;
        // the wrong press does not count as a new start.
        if (i >= correctSequence.size() || currentSequence[i] != correctSequence[i]) {
            base::Log::Info(kLog, "Incorrect sequence! Resetting.");
            // Shares the emptied list itself, hence the return.
            ResetPuzzle();
            return;
        }
    }
    if (currentSequence.size() == correctSequence.size()) {
        solved_ = true;
        base::Log::Info(kLog, "Sequence Puzzle Solved!");
        OnPuzzleSolved.Raise();
    }
    ShareState();
}

void SequencePuzzle::ShareState() const {
    // The whole list is sent, not the last press, so a receiver can catch up from any point.
    PropNetwork::ShareState(*this, "RPC_PuzzleState", netplay::Arguments(currentSequence));
}

void SequencePuzzle::OnOwnershipTransferred(netplay::NetView& /*view*/, netplay::ActorNumber /*previousController*/) {
    // The old master's state left the room with it: the new one keeps the puzzle's for joiners.
    ShareState();
}

void SequencePuzzle::RPC_PuzzleState(std::vector<std::int32_t> pressed, const netplay::CallInfo& info) {
    if (!PropNetwork::FromAuthority(*this, info)) return;
    if (pressed.size() > correctSequence.size()) {
        base::Log::Error(kLog, "a puzzle state longer than its sequence for " + std::string(Name()) + "; ignored");
        return;
    }
    // With 2 pressed here, a shared 2, 0 continues and adds only 0; a shared empty list does not,
    // and resets.
    const bool continues = currentSequence.size() <= pressed.size() &&
                           std::equal(currentSequence.begin(), currentSequence.end(), pressed.begin());
    if (!continues) ResetPuzzle();
    // Pressing the same blocks raises what the master's presses raised (a solve opens its door).
    for (std::size_t i = currentSequence.size(); i < pressed.size(); ++i) {
        // A lit block would ignore the press, so an id that occurs twice in the sequence finds no
        // block the second time, unless another one carries it, and is counted directly.
        const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const engine::Ref<BlockController>& b) {
            return b && b->BlockID == pressed[i] && !b->isEnabled;
        });
        if (block != blocks.end()) {
            (*block)->ActivateBlock();
        } else {
            ValidateSequence(pressed[i]);
        }
    }
}

void SequencePuzzle::ResetPuzzle() {
    currentSequence.clear();
    solved_ = false;
    // Searches the scene rather than `blocks`, so blocks outside that list go dark too.
    for (const engine::Ref<BlockController>& block : engine::FindObjectsOfType<BlockController>()) block->ResetBlock();
    base::Log::Info(kLog, "Sequence Puzzle Reset!");
    ShareState();
}

}  // namespace game
