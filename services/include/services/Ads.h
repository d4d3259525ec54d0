#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

/// The two kinds of ads every network offers.
enum class AdKind { Rewarded, Interstitial };

/// What a local network does with the next load or show of a kind; tests set it.
/// `Ready`: loads answer with an ad. `NotReady`: loads stay unanswered until the state changes
/// (then pending loads are answered by the new state). `Failing`: loads answer with an error,
/// and shows of ads already loaded fail to display.
enum class AdState { Ready, NotReady, Failing };

/// One loaded ad of the direct network. Its events are set by whoever holds it; they run on the
/// main loop.
class DirectAd {
public:
    virtual ~DirectAd() = default;
    [[nodiscard]] virtual AdKind Kind() const = 0;
    [[nodiscard]] virtual const std::string& Unit() const = 0;
    [[nodiscard]] virtual bool CanShowAd() const = 0;
    /// Shows it; `onReward` (rewarded ads only) runs once the reward is earned.
    virtual void Show(std::function<void()> onReward) = 0;
    virtual void Destroy() = 0;

    std::function<void()> onAdClicked;
    std::function<void()> onAdFullScreenContentOpened;
    std::function<void()> onAdFullScreenContentClosed;
    std::function<void(const std::string& error)> onAdFullScreenContentFailed;
};

/// The direct ad network: initialise, then load ads one request at a time.
class DirectAdNetwork {
public:
    using LoadDone = std::function<void(std::shared_ptr<DirectAd> ad, const std::string& error)>;
    virtual ~DirectAdNetwork() = default;
    /// `done` runs on the main loop.
    virtual void Initialize(std::function<void()> done) = 0;
    /// `done` runs on the main loop with an ad, or with none and the error's text.
    virtual void Load(AdKind kind, std::string_view unit, LoadDone done) = 0;
};

/// The mediation ad network: it keeps its loaded ads itself, by ad unit, and reports through
/// events (set before `Initialize`; they run on the main loop).
class MediationAdNetwork {
public:
    struct KindEvents {
        std::function<void(const std::string& unit)> onLoaded;
        std::function<void(const std::string& unit, const std::string& error)> onLoadFailed;
        std::function<void(const std::string& unit)> onDisplayed;
        std::function<void(const std::string& unit, const std::string& error)> onDisplayFailed;
        std::function<void(const std::string& unit)> onClicked;
        std::function<void(const std::string& unit)> onHidden;
        /// Rewarded ads only.
        std::function<void(const std::string& unit)> onRewardReceived;
    };

    virtual ~MediationAdNetwork() = default;
    virtual void SetExtraParameter(std::string_view key, std::string_view value) = 0;
    virtual void Initialize() = 0;
    virtual void Load(AdKind kind, std::string_view unit) = 0;
    [[nodiscard]] virtual bool IsReady(AdKind kind, std::string_view unit) const = 0;
    virtual void Show(AdKind kind, std::string_view unit) = 0;

    std::function<void()> onInitialized;
    KindEvents rewarded;
    KindEvents interstitial;
};

/// Local layers: no network. Each call becomes a JSON line in the data folder's services/
/// folder; ads "play" at once: a shown ad opens, earns its reward (rewarded ads) and closes, each
/// step posted to the main loop in that order. Main loop only.
class LocalDirectAdNetwork final : public DirectAdNetwork {
public:
    static constexpr std::string_view kRecords = "ads-direct.jsonl";
    void Initialize(std::function<void()> done) override;
    void Load(AdKind kind, std::string_view unit, LoadDone done) override;

    /// Sets what the next loads and shows of `kind` do; answers loads waiting in `NotReady`.
    void SetState(AdKind kind, AdState state);
    [[nodiscard]] AdState State(AdKind kind) const;
    /// Raises the click event of the ad of `kind` that is showing or was shown last.
    void Click(AdKind kind);
    /// Loads asked for so far, per kind.
    [[nodiscard]] int Loads(AdKind kind) const;

    class Ad;

private:
    struct Pending {
        std::string unit;
        LoadDone done;
    };
    void Answer(AdKind kind, const std::string& unit, LoadDone done);

    std::map<AdKind, AdState> states_;
    std::map<AdKind, std::vector<Pending>> pending_;
    std::map<AdKind, std::weak_ptr<Ad>> lastShown_;
    std::map<AdKind, int> loads_;
    /// Expires with the network, so ads and posted jobs outliving it do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class LocalMediationAdNetwork final : public MediationAdNetwork {
public:
    static constexpr std::string_view kRecords = "ads-mediation.jsonl";
    void SetExtraParameter(std::string_view key, std::string_view value) override;
    void Initialize() override;
    void Load(AdKind kind, std::string_view unit) override;
    [[nodiscard]] bool IsReady(AdKind kind, std::string_view unit) const override;
    void Show(AdKind kind, std::string_view unit) override;

    /// As the direct layer's.
    void SetState(AdKind kind, AdState state);
    [[nodiscard]] AdState State(AdKind kind) const;
    void Click(AdKind kind);
    [[nodiscard]] int Loads(AdKind kind) const;
    [[nodiscard]] const std::map<std::string, std::string>& ExtraParameters() const noexcept { return extras_; }

private:
    void Answer(AdKind kind, const std::string& unit);
    [[nodiscard]] KindEvents& Events(AdKind kind) { return kind == AdKind::Rewarded ? rewarded : interstitial; }

    std::map<AdKind, AdState> states_;
    std::map<AdKind, std::vector<std::string>> pending_;
    std::map<std::pair<AdKind, std::string>, bool> loaded_;
    std::map<AdKind, std::string> lastShown_;
    std::map<AdKind, int> loads_;
    std::map<std::string, std::string> extras_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace services
