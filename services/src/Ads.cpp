/*
 * Simulates two ad networks on this machine: calls are written to the records and their outcomes
 * are posted to the main loop. A per-kind state chooses each outcome: Ready succeeds, Failing
 * fails, and NotReady parks loads until SetState moves the kind to another state. The direct
 * network hands out ad objects that carry their own callbacks, while the mediation network tracks
 * loaded units by name and reports through events per kind. Posted jobs hold weak references, so
 * they do nothing to an ad or a mediation network that is gone.
 */
#include <services/Ads.h>

#include <services/Cloud.h>
#include <services/Records.h>

#include <base/Json.h>

namespace services {

namespace {

std::string_view KindName(AdKind kind) { return kind == AdKind::Rewarded ? "rewarded" : "interstitial"; }

// A kind whose state was not set counts as Ready, so loads succeed by default.
AdState StateOf(const std::map<AdKind, AdState>& states, AdKind kind) {
    const auto it = states.find(kind);
    return it == states.end() ? AdState::Ready : it->second;
}

/// Runs `f` on the main loop, then drops it.
template <class F>
void Later(F f) {
    // std::function needs a copyable callable, so a lambda passed here cannot capture a move-only
    // value. With no main-loop executor the job runs before this call returns.
    PostToMainLoop(std::function<void()>(std::move(f)));
}

constexpr std::string_view kNoFill = "No fill";
constexpr std::string_view kDisplayFailed = "The ad could not be displayed";

}  // namespace

// One loaded ad, good for a single successful Show. The receiver of the load must keep the shared
// pointer: the network and the posted callbacks hold weak ones, so dropping the ad silences its
// callbacks.
class LocalDirectAdNetwork::Ad final : public DirectAd, public std::enable_shared_from_this<Ad> {
public:
    Ad(AdKind kind, std::string unit, LocalDirectAdNetwork& network, std::weak_ptr<int> networkAlive)
        : kind_(kind), unit_(std::move(unit)), network_(network), networkAlive_(std::move(networkAlive)) {}
    [[nodiscard]] AdKind Kind() const override { return kind_; }
    [[nodiscard]] const std::string& Unit() const override { return unit_; }
    [[nodiscard]] bool CanShowAd() const override { return !shown_ && !destroyed_; }
    void Show(std::function<void()> onReward) override {
        Records::Append(kRecords, {{"call", "Show"}, {"kind", KindName(kind_)}, {"unit", unit_}});
        std::weak_ptr<Ad> weak = weak_from_this();
        // Tested before network_ is touched; the || below then stops short of calling State on a
        // destroyed network.
        const bool networkGone = networkAlive_.expired();
        // A second Show, a Show after Destroy, a network that is gone and a Failing kind share one
        // failure path. An ad refused because of Failing is not marked shown, so it can still be
        // shown once the state changes.
        if (!CanShowAd() || networkGone || network_.State(kind_) == AdState::Failing) {
            Later([weak] {
                if (auto ad = weak.lock(); ad && ad->onAdFullScreenContentFailed)
                    ad->onAdFullScreenContentFailed(std::string(kDisplayFailed));
            });
            return;
        }
        shown_ = true;
        // Kept weak so that Click can find the ad without prolonging its life.
        network_.lastShown_[kind_] = weak;
        // The jobs are posted in the order opened, reward, closed, and a main loop that runs them
        // in turn delivers them so. The callbacks are looked up when a job runs, so handlers set
        // after Show but before the loop turns are still called.
        Later([weak] {
            if (auto ad = weak.lock(); ad && ad->onAdFullScreenContentOpened) ad->onAdFullScreenContentOpened();
        });
        // The reward is posted as it is, without a check on the ad, so it arrives even if the ad
        // is released first.
        if (kind_ == AdKind::Rewarded && onReward) Later(std::move(onReward));
        Later([weak] {
            if (auto ad = weak.lock(); ad && ad->onAdFullScreenContentClosed) ad->onAdFullScreenContentClosed();
        });
    }
    void Destroy() override {
        if (destroyed_) return;
        destroyed_ = true;
        Records::Append(kRecords, {{"call", "Destroy"}, {"kind", KindName(kind_)}, {"unit", unit_}});
    }

private:
    AdKind kind_;
    std::string unit_;
    // Used only while `networkAlive_` says the network is still in place.
    LocalDirectAdNetwork& network_;
    std::weak_ptr<int> networkAlive_;
    bool shown_ = false;
    bool destroyed_ = false;
};

void LocalDirectAdNetwork::Initialize(std::function<void()> done) {
    Records::Append(kRecords, {{"call", "Initialize"}});
    if (done) Later(std::move(done));
}

void LocalDirectAdNetwork::Load(AdKind kind, std::string_view unit, LoadDone done) {
    // Counted before the state is checked, so parked and failing loads are included in Loads.
    ++loads_[kind];
    Records::Append(kRecords, {{"call", "Load"}, {"kind", KindName(kind)}, {"unit", unit}});
    if (State(kind) == AdState::NotReady) {
        // The request waits here, owning its unit and callback, until SetState leaves NotReady.
        pending_[kind].push_back({std::string(unit), std::move(done)});
        return;
    }
    Answer(kind, std::string(unit), std::move(done));
}

// Fixes the outcome now and delivers it later: a SetState made between this call and the posted
// job does not change the answer. A load without a callback makes no ad at all.
void LocalDirectAdNetwork::Answer(AdKind kind, const std::string& unit, LoadDone done) {
    if (!done) return;
    if (State(kind) == AdState::Failing) {
        Later([done = std::move(done)] { done(nullptr, std::string(kNoFill)); });
        return;
    }
    auto ad = std::make_shared<Ad>(kind, unit, *this, std::weak_ptr<int>(alive_));
    // The job holds the ad's strong reference until done has run; if done does not keep the
    // pointer, the ad is destroyed with the job.
    Later([done = std::move(done), ad] { done(ad, {}); });
}

void LocalDirectAdNetwork::SetState(AdKind kind, AdState state) {
    states_[kind] = state;
    if (state == AdState::NotReady) return;
    // The list is taken out first because, without an executor, Answer runs callbacks at once and
    // one of them may Load again. A new request then goes into pending_ and not into the vector
    // being walked. The clear gives the moved-from vector a known empty state.
    std::vector<Pending> waiting = std::move(pending_[kind]);
    pending_[kind].clear();
    for (Pending& p : waiting) Answer(kind, p.unit, std::move(p.done));
}

AdState LocalDirectAdNetwork::State(AdKind kind) const { return StateOf(states_, kind); }

// Calls the handler directly, not through the main loop. Nothing happens if no ad of this kind was
// shown or the last one has been released.
void LocalDirectAdNetwork::Click(AdKind kind) {
    if (const auto it = lastShown_.find(kind); it != lastShown_.end()) {
        if (auto ad = it->second.lock(); ad && ad->onAdClicked) ad->onAdClicked();
    }
}

int LocalDirectAdNetwork::Loads(AdKind kind) const {
    const auto it = loads_.find(kind);
    return it == loads_.end() ? 0 : it->second;
}

void LocalMediationAdNetwork::SetExtraParameter(std::string_view key, std::string_view value) {
    extras_[std::string(key)] = std::string(value);
    Records::Append(kRecords, {{"call", "SetExtraParameter"}, {"key", key}, {"value", value}});
}

void LocalMediationAdNetwork::Initialize() {
    Records::Append(kRecords, {{"call", "Initialize"}});
    // The posted job uses this, so it carries a weak reference to alive_ and gives up if the
    // network was destroyed before the loop reached it.
    Later([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        if (onInitialized) onInitialized();
    });
}

void LocalMediationAdNetwork::Load(AdKind kind, std::string_view unit) {
    ++loads_[kind];
    Records::Append(kRecords, {{"call", "Load"}, {"kind", KindName(kind)}, {"unit", unit}});
    if (State(kind) == AdState::NotReady) {
        pending_[kind].emplace_back(unit);
        return;
    }
    Answer(kind, std::string(unit));
}

// The failure choice is captured here, but the unit becomes ready when the job runs, so IsReady
// stays false between Load and the next turn of the loop.
void LocalMediationAdNetwork::Answer(AdKind kind, const std::string& unit) {
    const bool fails = State(kind) == AdState::Failing;
    Later([this, alive = std::weak_ptr<int>(alive_), kind, unit, fails] {
        if (alive.expired()) return;
        KindEvents& events = Events(kind);
        if (fails) {
            if (events.onLoadFailed) events.onLoadFailed(unit, std::string(kNoFill));
            return;
        }
        // Readiness is a flag per kind and unit, not a count: loading the same unit twice before
        // showing it still allows one Show.
        loaded_[{kind, unit}] = true;
        if (events.onLoaded) events.onLoaded(unit);
    });
}

bool LocalMediationAdNetwork::IsReady(AdKind kind, std::string_view unit) const {
    const auto it = loaded_.find({kind, std::string(unit)});
    return it != loaded_.end() && it->second;
}

void LocalMediationAdNetwork::Show(AdKind kind, std::string_view unit) {
    Records::Append(kRecords, {{"call", "Show"}, {"kind", KindName(kind)}, {"unit", unit}});
    const std::string name(unit);
    // This path leaves the loaded flag alone, so a unit refused because its kind is Failing stays
    // ready for a later Show.
    if (!IsReady(kind, unit) || State(kind) == AdState::Failing) {
        Later([this, alive = std::weak_ptr<int>(alive_), kind, name] {
            if (alive.expired()) return;
            if (auto& e = Events(kind); e.onDisplayFailed) e.onDisplayFailed(name, std::string(kDisplayFailed));
        });
        return;
    }
    // Showing uses up the load at once; a second Show before another Load takes the failure path
    // above.
    loaded_[{kind, name}] = false;
    lastShown_[kind] = name;
    Later([this, alive = std::weak_ptr<int>(alive_), kind, name] {
            if (alive.expired()) return;
        if (auto& e = Events(kind); e.onDisplayed) e.onDisplayed(name);
    });
    // Posted between displayed and hidden, so a rewarded ad reports displayed, reward, hidden.
    if (kind == AdKind::Rewarded) {
        Later([this, alive = std::weak_ptr<int>(alive_), name] {
            if (alive.expired()) return;
            if (rewarded.onRewardReceived) rewarded.onRewardReceived(name);
        });
    }
    Later([this, alive = std::weak_ptr<int>(alive_), kind, name] {
            if (alive.expired()) return;
        if (auto& e = Events(kind); e.onHidden) e.onHidden(name);
    });
}

void LocalMediationAdNetwork::SetState(AdKind kind, AdState state) {
    states_[kind] = state;
    if (state == AdState::NotReady) return;
    std::vector<std::string> waiting = std::move(pending_[kind]);
    pending_[kind].clear();
    for (const std::string& unit : waiting) Answer(kind, unit);
}

AdState LocalMediationAdNetwork::State(AdKind kind) const { return StateOf(states_, kind); }

// The unit name outlives the show, so a click is reported even after the ad was hidden.
void LocalMediationAdNetwork::Click(AdKind kind) {
    if (const auto it = lastShown_.find(kind); it != lastShown_.end()) {
        if (auto& e = Events(kind); e.onClicked) e.onClicked(it->second);
    }
}

int LocalMediationAdNetwork::Loads(AdKind kind) const {
    const auto it = loads_.find(kind);
    return it == loads_.end() ? 0 : it->second;
}

}  // namespace services
