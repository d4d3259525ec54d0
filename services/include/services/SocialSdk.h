#pragma once

#include <functional>
#include <string_view>

namespace services {

/// The social network's SDK as the game starts it. No network here: it initialises and
/// stays signed out.
class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    /// `onInitialized` runs on the main loop; `onVisibility` (shown) when the game is shown
    /// again or hidden by the SDK's screens.
    virtual void Init(std::function<void()> onInitialized, std::function<void(bool shown)> onVisibility) = 0;
    virtual void ActivateApp() = 0;
    [[nodiscard]] virtual bool IsLoggedIn() const = 0;
};

/// Records "Init" and "ActivateApp" in <data>/services/social-sdk.jsonl.
class LocalSocialSdk final : public SocialSdk {
public:
    static constexpr std::string_view kRecords = "social-sdk.jsonl";
    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> onInitialized, std::function<void(bool shown)> onVisibility) override;
    void ActivateApp() override;
    [[nodiscard]] bool IsLoggedIn() const override { return false; }
    /// Makes the next Init fail to initialise.
    void SetInitFails(bool fails) noexcept { initFails_ = fails; }

private:
    bool initialized_ = false;
    bool initFails_ = false;
};

}  // namespace services
