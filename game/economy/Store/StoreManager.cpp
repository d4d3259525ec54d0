/*
 * Builds the store's packs from the settings document and keeps their count-downs running while
 * the popup is open. SetupPackage replaces the long and short pack lists, and OpenPackPopup
 * refuses to open until that has happened and the listed packs report their pictures as done.
 * Opening starts a repeating timer and the slide show's auto-play, and closing stops both. The two
 * lists are the shared state: the readiness check, the timer and the log line read them, so they
 * have to match the objects in the containers.
 */
#include <game/economy/Store/StoreManager.h>

#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/economy/Store/BannerSideShow.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

#include <algorithm>

namespace game {

namespace {

// One name for scheduling and cancelling; a different spelling in either place would leave the
// timer running.
constexpr std::string_view kPackTimer = "UpdatePackTimer";

using economy::DestroyChildrenNow;

template <typename Pack>
engine::Ref<Pack> AddPack(const engine::Ref<Pack>& prefab, const engine::Ref<engine::SceneObject>& content, const base::Json& data) {
    // An empty result tells the caller to leave the pack out of its list, so a missing prefab
    // gives an empty store rather than a crash.
    if (!prefab || !content) return {};
    const engine::Ref<Pack> pack = engine::Clone(prefab, content);
    if (!pack) return {};
    pack->Owner()->SetActive(true);
    pack->SetupUI(data);
    // Named after its offer, as the item tiles are after their items.
    pack->Owner()->SetName(pack->packId);
    // The name is set after SetupUI because packId is filled there.
    return pack;
}

}  // namespace

void StoreManager::Serialize(engine::Archive& a) {
    a.Field("packagePopup", packagePopup);
    a.Field("PP_longPackContent", PP_longPackContent);
    a.Field("PP_longPackPrefab", PP_longPackPrefab);
    a.Field("PP_shortPackContent", PP_shortPackContent);
    a.Field("PP_shortPackPrefab", PP_shortPackPrefab);
    a.Field("PP_shortPackFetureTime", PP_shortPackFetureTime);
    a.Method("OpenPackPopup", &StoreManager::OpenPackPopup);
    a.Method("ClosePackPopup", &StoreManager::ClosePackPopup);
}

void StoreManager::OnCreate() {
    // The first manager stays registered and a later one disables itself, unlike BuyAssetManager,
    // where the latest one takes over.
    if (!intance) {
        intance = engine::Ref<StoreManager>(this);
    } else if (intance.Get() != this) {
        SetEnabled(false);
    }
}

void StoreManager::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

void StoreManager::OnStart() {
    if (PP_shortPackFetureTime) PP_shortPackFetureTime->SetText("No Pack Found!");
    // The container is emptied before the slide show is reset, so the reset comes after the old
    // slides are removed.
    DestroyChildrenNow(PP_longPackContent);
    if (const auto show = SlideShow()) show->ResetSlideShowManager();
    // The settings usually arrive before the hub opens: build from the stored document, or
    // the store would wait for a settings arrival that may never come in this run.
    if (intance.Get() == this && base::json::Find(GameManager::settingJson(), "AssetPacks") != nullptr) Setup();
}

engine::Ref<BannerSideShow> StoreManager::SlideShow() const {
    return PP_longPackContent ? PP_longPackContent->Get<BannerSideShow>() : engine::Ref<BannerSideShow>();
}

void StoreManager::Setup() { SetupPackage(); }

void StoreManager::SetupPackage() {
    const engine::Ref<BannerSideShow> show = SlideShow();
    // Auto-play pauses while the slides are replaced and is set again below, once the new ones are
    // in place.
    if (show) show->SetAutoPlay(false);
    DestroyChildrenNow(PP_longPackContent);
    longPackObjects.clear();
    // The references taken below can point into this document, so the local has to live until the
    // last loop is done.
    const base::Json settings = GameManager::settingJson();
    const base::Json& packs = base::json::GetObject(settings, "AssetPacks");
    const base::Json& longPacks = base::json::GetArray(packs, "Long");
    for (const base::Json& data : longPacks) {
        if (const auto pack = AddPack(PP_longPackPrefab, PP_longPackContent, data)) longPackObjects.push_back(pack);
    }
    // The slide show needs at least three slides: two packs are shown twice.
    if (longPackObjects.size() == 2) {
        for (const base::Json& data : longPacks) {
            if (const auto pack = AddPack(PP_longPackPrefab, PP_longPackContent, data)) longPackObjects.push_back(pack);
        }
    }
    DestroyChildrenNow(PP_shortPackContent);
    shortPackObjects.clear();
    for (const base::Json& data : base::json::GetArray(packs, "Short")) {
        if (const auto pack = AddPack(PP_shortPackPrefab, PP_shortPackContent, data)) shortPackObjects.push_back(pack);
    }
    if (show) {
        show->ResetSlideShowManager();
        // A rebuild while the popup is open resumes the show; otherwise OpenPackPopup starts it.
        show->SetAutoPlay(packagePopup && packagePopup->isOpen);
    }
    isPackageSetupDone = true;
}

void StoreManager::OpenPackPopup() {
    // A pack that has been destroyed counts as not ready. An empty list passes, so a store without
    // packs can still open.
    const auto ready = [](const auto& pack) { return pack && pack->isSetupDone; };
    if (!isPackageSetupDone || !std::all_of(longPackObjects.begin(), longPackObjects.end(), ready) ||
        !std::all_of(shortPackObjects.begin(), shortPackObjects.end(), ready)) {
        if (GeneralFunction::intance) GeneralFunction::intance->ShowToast("Please wait, Store is updating", 2.5F, true);
        return;
    }
    const engine::Ref<StoreManager> self(this);
    // Opening twice without closing would otherwise risk a second timer beside the first.
    CancelScheduled(kPackTimer);
    // Runs once right away, so the labels are current before the first scheduled tick.
    UpdatePackTimer();
    ScheduleRepeating(std::string(kPackTimer), 1, 1, [self] {
        if (self) self->UpdatePackTimer();
    });
    if (const auto show = SlideShow()) show->SetAutoPlay(true);
    economy::OpenOverHub(packagePopup);
    base::Log::Info("game.store", "store opened with " + std::to_string(longPackObjects.size()) + " long and " +
                                      std::to_string(shortPackObjects.size()) + " short packs");
}

void StoreManager::ClosePackPopup() {
    economy::CloseOverHub(packagePopup);
    // The packs stay built, so the next opening needs no new setup; only their labels stop
    // changing.
    CancelScheduled(kPackTimer);
    if (const auto show = SlideShow()) show->SetAutoPlay(false);
}

void StoreManager::UpdatePackTimer() {
    for (const auto& pack : longPackObjects) {
        if (pack) pack->UpdateUI();
    }
    for (const auto& pack : shortPackObjects) {
        if (pack) pack->UpdateUI();
    }
    if (PP_shortPackFetureTime) {
        // The heading stands for the whole short row but takes its time from the first pack alone.
        // With no short packs it reads "OFFERS | Not Avalible".
        PP_shortPackFetureTime->SetText("OFFERS | " + (shortPackObjects.empty() || !shortPackObjects.front()
                                                           ? std::string("Not Avalible")
                                                           : shortPackObjects.front()->TimeLeft()));
    }
}

void StoreManager::ShowUnsufficientGoldCoins(std::string_view message, std::string_view from) {
    // The event goes out even when no toast can be shown. A from of "Store" reports
    // "Unsufficient_For_Store".
    GameManager::ReportEvent("Unsufficient_For_" + std::string(from), "");
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(message, 2.5F, true);
}

}  // namespace game
