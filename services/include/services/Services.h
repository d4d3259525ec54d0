#pragma once

#include <services/Ads.h>
#include <services/Analytics.h>
#include <services/Cloud.h>
#include <services/LocalNotifications.h>
#include <services/SocialSdk.h>

#include <memory>

namespace services {

/// This client thread's outside services. Each starts as its local layer at first use; a
/// client (or a test) may put another implementation in place with Use. References are valid
/// until the service is replaced or the thread ends.
class Services final {
public:
    Services() = delete;

    [[nodiscard]] static ProductAnalytics& Product();
    [[nodiscard]] static GameAnalytics& Game();
    [[nodiscard]] static CloudAnalytics& Cloud();
    [[nodiscard]] static SessionRecorder& Recorder();
    [[nodiscard]] static CrashReporter& Crash();
    [[nodiscard]] static CloudDependencies& Dependencies();
    [[nodiscard]] static PushMessaging& Push();
    [[nodiscard]] static LocalNotifications& Notifications();
    [[nodiscard]] static SocialSdk& Social();
    [[nodiscard]] static DirectAdNetwork& DirectAds();
    [[nodiscard]] static MediationAdNetwork& MediationAds();

    static void Use(std::unique_ptr<ProductAnalytics> service);
    static void Use(std::unique_ptr<GameAnalytics> service);
    static void Use(std::unique_ptr<CloudAnalytics> service);
    static void Use(std::unique_ptr<SessionRecorder> service);
    static void Use(std::unique_ptr<CrashReporter> service);
    static void Use(std::unique_ptr<CloudDependencies> service);
    static void Use(std::unique_ptr<PushMessaging> service);
    static void Use(std::unique_ptr<LocalNotifications> service);
    static void Use(std::unique_ptr<SocialSdk> service);
    static void Use(std::unique_ptr<DirectAdNetwork> service);
    static void Use(std::unique_ptr<MediationAdNetwork> service);
};

}  // namespace services
