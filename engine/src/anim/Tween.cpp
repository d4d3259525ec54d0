/*
 * Runs timed tweens: Start stores a spec, Advance steps the live entries, and Step turns elapsed
 * time into an eased value for the apply callback. Callbacks may start or cancel tweens, so during
 * an advance new ones wait in `started_` and ended ones are only marked dead, until Compact drops
 * and merges them. `live_` and `perOwner_` count the entries that are not dead, so whatever marks
 * an entry must lower them too.
 */
#include <engine/anim/Tween.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

TweenSpec TweenSpec::Timer(float seconds) {
    TweenSpec spec;
    spec.duration = seconds;
    return spec;
}

// The eased k may lie outside 0..1, so onStep can receive values beyond `from` and `to`: from 10
// to 20, k = 1.1 gives 21.
TweenSpec TweenSpec::Value(float from, float to, float seconds, std::function<void(float)> onStep) {
    TweenSpec spec;
    spec.duration = seconds;
    spec.apply = [from, to, onStep = std::move(onStep)](float k) {
        if (onStep) onStep(from + (to - from) * k);
    };
    return spec;
}

TweenId TweenScheduler::Start(TweenSpec spec) {
    Entry entry;
    entry.id = TweenId{nextId_++};
    if (!std::isfinite(spec.duration)) spec.duration = 0.0f;
    if (!std::isfinite(spec.delay) || spec.delay < 0.0f) spec.delay = 0.0f;
    // From here on, cycles is -1 for endless or at least 1, and a tween that does not loop has
    // exactly one.
    if (spec.loop == TweenLoop::None || spec.cycles == 0) spec.cycles = 1;
    if (spec.cycles < -1) spec.cycles = -1;
    entry.spec = std::move(spec);
    if (entry.spec.owner != 0) ++perOwner_[entry.spec.owner];
    ++live_;
    const TweenId id = entry.id;
    // Cancelled entries are swept by the next advance; sweep here too when they pile up
    // without one, so start-and-cancel cycles stay linear.
    if (!advancing_ && entries_.size() > 2 * live_ + 64) Compact();
    (advancing_ ? started_ : entries_).push_back(std::move(entry));
    return id;
}

void TweenScheduler::Advance(float delta, float unscaledDelta) {
    if (!std::isfinite(delta) || delta < 0.0f) delta = 0.0f;
    if (!std::isfinite(unscaledDelta) || unscaledDelta < 0.0f) unscaledDelta = 0.0f;
    advancing_ = true;
    // Index loop: callbacks never touch `entries_` itself while we advance (new tweens go to
    // `started_`, cancels only mark), so the element stays where it is.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.dead) continue;
        // A tween whose alive test fails ends here without running its complete callback.
        if (entry.spec.alive && !entry.spec.alive()) {
            Cancel(entry.id);
            continue;
        }
        Step(entry, entry.spec.unscaledTime ? unscaledDelta : delta);
    }
    advancing_ = false;
    Compact();
}

void TweenScheduler::Step(Entry& entry, float dt) {
    TweenSpec& spec = entry.spec;
    if (!entry.begun) {
        // With a delay of 0.5, steps of 0.4 and 0.2 bring this to 0.6, and the remaining 0.1 is
        // played at once.
        entry.waited += dt;
        if (entry.waited < spec.delay) return;
        dt = entry.waited - spec.delay;  // what is left of this frame after the delay
        entry.begun = true;
        if (spec.begin) spec.begin();
        // begin may have cancelled this very tween, as apply may further down.
        if (entry.dead) return;
    }
    entry.elapsed += dt;
    const auto applyAt = [&](float progress) {
        // Odd cycles run backward: in the second cycle, a progress of 0.25 is read at 0.75.
        const bool backward = spec.loop == TweenLoop::PingPong && entry.cyclesDone % 2 == 1;
        const float x = backward ? 1.0f - progress : progress;
        const float k = spec.curve ? spec.curve->Evaluate(x) : EaseValue(spec.ease, x);
        if (spec.apply) spec.apply(k);
    };
    if (spec.duration <= 0.0f) {
        // Zero-length: one cycle per advance, so a zero-length loop cannot spin for ever.
        applyAt(1.0f);
        if (entry.dead) return;
        ++entry.cyclesDone;
        entry.elapsed = 0.0f;
        if (spec.cycles != -1 && entry.cyclesDone >= spec.cycles) Retire(entry);
        return;
    }
    // A long step may finish several cycles: with a duration of 1, an elapsed time of 2.5 applies
    // the cycle end twice and then 0.5.
    while (entry.elapsed >= spec.duration) {
        applyAt(1.0f);
        if (entry.dead) return;
        ++entry.cyclesDone;
        entry.elapsed -= spec.duration;
        if (spec.cycles != -1 && entry.cyclesDone >= spec.cycles) {
            Retire(entry);
            return;
        }
    }
    applyAt(entry.elapsed / spec.duration);
}

void TweenScheduler::Retire(Entry& entry) {
    std::function<void()> complete = std::move(entry.spec.complete);
    Cancel(entry.id);  // counts it out before the callback, so the callback sees it ended
    if (complete) complete();
}

// Does not run complete. It marks the entry and erases nothing, so callbacks can call it while
// Advance walks the list. Skipping dead entries keeps the counts from being lowered twice.
bool TweenScheduler::Cancel(TweenId id) {
    const auto kill = [&](std::vector<Entry>& list) {
        for (Entry& e : list) {
            if (e.id != id || e.dead) continue;
            e.dead = true;
            --live_;
            if (e.spec.owner != 0) {
                auto it = perOwner_.find(e.spec.owner);
                if (it != perOwner_.end() && --it->second == 0) perOwner_.erase(it);
            }
            return true;
        }
        return false;
    };
    return kill(entries_) || kill(started_);
}

std::size_t TweenScheduler::CancelAll(TweenOwner owner) {
    // Owner 0 stands for no owner and has no count, so such tweens can only be ended by id or by
    // Clear.
    if (owner == 0 || !perOwner_.contains(owner)) return 0;
    std::size_t count = 0;
    for (auto* list : {&entries_, &started_}) {
        for (Entry& e : *list) {
            if (e.dead || e.spec.owner != owner) continue;
            e.dead = true;
            ++count;
        }
    }
    live_ -= count;
    perOwner_.erase(owner);
    return count;
}

void TweenScheduler::Clear() noexcept {
    for (auto* list : {&entries_, &started_}) {
        for (Entry& e : *list) e.dead = true;
    }
    perOwner_.clear();
    live_ = 0;
    if (!advancing_) Compact();
}

bool TweenScheduler::IsTweening(TweenOwner owner) const {
    return owner != 0 && perOwner_.contains(owner);
}

bool TweenScheduler::IsRunning(TweenId id) const {
    for (const auto* list : {&entries_, &started_}) {
        for (const Entry& e : *list) {
            if (e.id == id) return !e.dead;
        }
    }
    return false;
}

// Must not run inside the loop of Advance, as it moves entries that Step still refers to.
void TweenScheduler::Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    for (Entry& e : started_) {
        if (!e.dead) entries_.push_back(std::move(e));
    }
    started_.clear();
}

}  // namespace engine
