#pragma once

#include <game/match/Puzzle/BlockController.h>
#include <game/match/Puzzle/PuzzleBase.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <vector>

namespace game {

/// Blocks pressed in `correctSequence` order solve it; a wrong block resets every block of
/// the scene and the player starts again from the first. In a room the master's puzzle is the
/// room's: after each change it shares the ids pressed so far, and the others (late joiners
/// too) press the same blocks in the same order, so every client solves it alike.
class SequencePuzzle final : public PuzzleBase, public netplay::ViewCallbacks {
public:
    std::vector<std::int32_t> correctSequence;
    std::vector<std::int32_t> currentSequence;
    std::vector<engine::Ref<BlockController>> blocks;

    void ValidateSequence(std::int32_t blockID);
    void ResetPuzzle() override;

    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();
    /// Receiver: the master's ids pressed so far.
    void RPC_PuzzleState(std::vector<std::int32_t> pressed, const netplay::CallInfo& info);
    void OnOwnershipTransferred(netplay::NetView& view, netplay::ActorNumber previousController) override;

protected:
    void OnCreate() override;

private:
    void ShareState() const;
    bool solved_ = false;
};

}  // namespace game
