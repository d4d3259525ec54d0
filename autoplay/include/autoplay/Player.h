#pragma once

#include <autoplay/Script.h>

#include <base/Json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace autoplay {

/// What a step sees of its client while it runs.
class StepContext {
public:
    /// Game seconds and wall-clock seconds since the step began.
    double gameElapsed = 0;
    double realElapsed = 0;
    /// True in the step's first frame.
    bool first = true;
    /// Log lines of this client not yet taken by an earlier "waitLog" step, oldest first.
    std::vector<std::string> lines;
    /// A step that found what it wanted in `lines` sets how many of them it took.
    std::size_t linesTaken = 0;
    /// What the step is waiting for, said when it times out or fails.
    std::string waitingFor;
    /// Set by a step that cannot succeed; the script stops with it.
    std::string failure;
    /// Sub-script steps a "run" step asks to run next.
    std::vector<Step> pushed;
};

/// A running step: asked once per frame until it answers done or sets a failure.
class StepRunner {
public:
    virtual ~StepRunner() = default;
    /// True when done. Set `context.failure` to fail at once.
    virtual bool Update(const Step& step, StepContext& context) = 0;
};

using StepFactory = std::function<std::unique_ptr<StepRunner>(const Step& step)>;

/// The result of one step, as the report shows it.
struct StepRecord {
    std::string kind;
    std::string where;
    bool passed = false;
    bool skipped = false;  ///< an optional step that did not happen
    double gameTime = 0;   ///< client time when it ended
    double realTime = 0;   ///< wall-clock seconds since the script began
    std::string detail;
};

/// Runs a script on the client of this thread, one frame at a time: call `Update` after every
/// frame. Step kinds are registered by name (the engine's here; the game adds its own).
class Player final {
public:
    /// `client`: which of the run's clients this is (from 0); a step marked "clients" runs only on
    /// client 0 ("first"), on the rest ("others") or on the clients listed ([1, 2]): a road where
    /// players take different parts.
    explicit Player(Script script, int client = 0);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    /// Registers a step kind for every player of the process. Thread-safe.
    static void RegisterStep(std::string kind, StepFactory factory);
    [[nodiscard]] static bool IsKnown(std::string_view kind);
    /// A line added to every failure of this process's players (empty: nothing), asked on the
    /// failing client's thread: the game says there what its server refused last.
    static void SetFailureNote(std::function<std::string()> note);

    /// Runs the current step once; false once the script has ended (passed or failed).
    bool Update();
    [[nodiscard]] bool Finished() const noexcept { return finished_; }
    [[nodiscard]] bool Passed() const noexcept { return finished_ && failure_.empty(); }
    /// Why the script stopped: the step, what it waited for and the screen at that moment.
    [[nodiscard]] const std::string& Failure() const noexcept { return failure_; }
    [[nodiscard]] const std::vector<StepRecord>& Records() const noexcept { return records_; }
    /// Called with each record as a step ends.
    std::function<void(const StepRecord&)> onStep;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool finished_ = false;
    std::string failure_;
    std::vector<StepRecord> records_;
};

/// The engine's step kinds; registered once per process (the player calls it).
void RegisterEngineSteps();

}  // namespace autoplay
