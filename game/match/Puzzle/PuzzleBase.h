/*
 * Gives puzzles a shared solved event, plus set-up and reset hooks that do nothing until a puzzle
 * overrides them.
 */
#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// Base of the level puzzles: solving raises `OnPuzzleSolved`.
class PuzzleBase : public engine::Component {
public:
    engine::ContentEvent<> OnPuzzleSolved;

    virtual void SetupPuzzle() {}
    virtual void ResetPuzzle() {}
    void CompletePuzzle() { OnPuzzleSolved.Raise(); }

    // A puzzle's own `Serialize` has to call this one, as `SequencePuzzle` does, or these entries
    // are left out.
    void Serialize(engine::Archive& a) {
        a.Field("OnPuzzleSolved", OnPuzzleSolved);
        a.Method("SetupPuzzle", &PuzzleBase::SetupPuzzle);
        a.Method("ResetPuzzle", &PuzzleBase::ResetPuzzle);
        a.Method("CompletePuzzle", &PuzzleBase::CompletePuzzle);
    }

protected:
    PuzzleBase() = default;
    PuzzleBase(const PuzzleBase& other) = default;
};

}  // namespace game
