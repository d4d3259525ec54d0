#pragma once

#include <game/match/Puzzle/BlockController.h>
#include <game/match/Puzzle/PuzzleBase.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <vector>

namespace game {

/// Blocks pressed in `correctSequence` order solve it; a wrong block resets every block of
/// the scene and the player starts again from the first.
class SequencePuzzle final : public PuzzleBase {
public:
    std::vector<std::int32_t> correctSequence;
    std::vector<std::int32_t> currentSequence;
    std::vector<engine::Ref<BlockController>> blocks;

    void ValidateSequence(std::int32_t blockID);
    void ResetPuzzle() override;

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;

private:
    bool solved_ = false;
};

}  // namespace game
