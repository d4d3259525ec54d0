/*
 * Gives each thread its own set of services, so clients running on separate threads in one process
 * do not share state. An accessor creates the local implementation on first use unless Use has
 * already put another in the slot. Everything is reached through the interfaces, so callers do not
 * depend on which implementation is present.
 */
#include <services/Services.h>

namespace services {
namespace {

// Owns one client's services. Members are destroyed in reverse order when the thread ends, so the
// ad networks go first and the product analytics last.
struct ClientServices {
    std::unique_ptr<ProductAnalytics> product;
    std::unique_ptr<GameAnalytics> game;
    std::unique_ptr<CloudAnalytics> cloud;
    std::unique_ptr<SessionRecorder> recorder;
    std::unique_ptr<CrashReporter> crash;
    std::unique_ptr<CloudDependencies> dependencies;
    std::unique_ptr<PushMessaging> push;
    std::unique_ptr<LocalNotifications> notifications;
    std::unique_ptr<SocialSdk> social;
    std::unique_ptr<DirectAdNetwork> directAds;
    std::unique_ptr<MediationAdNetwork> mediationAds;
};

ClientServices& ThisClient() {
    // Being thread_local, this starts empty on every new thread, and no lock is needed to fill it.
    // A reference obtained here should not be handed to another thread that may outlive this one.
    thread_local ClientServices services;
    return services;
}

// Local is named by the caller and Interface is deduced from the slot, so a Local that does not
// derive from the slot's interface fails to compile.
template <typename Local, typename Interface>
Interface& GetOrMake(std::unique_ptr<Interface>& slot) {
    if (!slot) slot = std::make_unique<Local>();
    return *slot;
}

}  // namespace

// The returned reference stays valid until Use replaces this slot or the thread ends; do not store
// it beyond either.
ProductAnalytics& Services::Product() { return GetOrMake<LocalProductAnalytics>(ThisClient().product); }
GameAnalytics& Services::Game() { return GetOrMake<LocalGameAnalytics>(ThisClient().game); }
CloudAnalytics& Services::Cloud() { return GetOrMake<LocalCloudAnalytics>(ThisClient().cloud); }
SessionRecorder& Services::Recorder() { return GetOrMake<LocalSessionRecorder>(ThisClient().recorder); }
CrashReporter& Services::Crash() { return GetOrMake<LocalCrashReporter>(ThisClient().crash); }
CloudDependencies& Services::Dependencies() { return GetOrMake<LocalCloudDependencies>(ThisClient().dependencies); }
PushMessaging& Services::Push() { return GetOrMake<LocalPushMessaging>(ThisClient().push); }
LocalNotifications& Services::Notifications() {
    return GetOrMake<LocalDeviceNotifications>(ThisClient().notifications);
}
SocialSdk& Services::Social() { return GetOrMake<LocalSocialSdk>(ThisClient().social); }
DirectAdNetwork& Services::DirectAds() { return GetOrMake<LocalDirectAdNetwork>(ThisClient().directAds); }
MediationAdNetwork& Services::MediationAds() { return GetOrMake<LocalMediationAdNetwork>(ThisClient().mediationAds); }

// The pointer's type selects the slot. The previous service is destroyed at once, which
// invalidates references to it. An empty pointer clears the slot, and the next accessor call makes
// a fresh local service; it must be typed, as a bare nullptr matches every overload.
void Services::Use(std::unique_ptr<ProductAnalytics> service) { ThisClient().product = std::move(service); }
void Services::Use(std::unique_ptr<GameAnalytics> service) { ThisClient().game = std::move(service); }
void Services::Use(std::unique_ptr<CloudAnalytics> service) { ThisClient().cloud = std::move(service); }
void Services::Use(std::unique_ptr<SessionRecorder> service) { ThisClient().recorder = std::move(service); }
void Services::Use(std::unique_ptr<CrashReporter> service) { ThisClient().crash = std::move(service); }
void Services::Use(std::unique_ptr<CloudDependencies> service) { ThisClient().dependencies = std::move(service); }
void Services::Use(std::unique_ptr<PushMessaging> service) { ThisClient().push = std::move(service); }
void Services::Use(std::unique_ptr<LocalNotifications> service) { ThisClient().notifications = std::move(service); }
void Services::Use(std::unique_ptr<SocialSdk> service) { ThisClient().social = std::move(service); }
void Services::Use(std::unique_ptr<DirectAdNetwork> service) { ThisClient().directAds = std::move(service); }
void Services::Use(std::unique_ptr<MediationAdNetwork> service) { ThisClient().mediationAds = std::move(service); }

}  // namespace services
