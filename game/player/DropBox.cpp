/*
 * Runs the life of drop boxes, from registering under an id to being removed from the room. A
 * starting box takes its id from the first instantiation value and enters a per-thread list, where
 * items look it up and then attach themselves through AddItemToDropBox. One routine per box checks
 * about once a second whether it has to go. Boxes and items refer to each other, so each side
 * clears the link when it is destroyed.
 */
#include <game/player/DropBox.h>

#include <game/core/GameManager.h>
#include <game/player/DropItem.h>
#include <game/player/NearByItemList.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr const char* kContext = "DropBox";

void RefreshNearbyList() {
    if (const engine::Ref<NearByItemList> list = engine::FindObjectOfType<NearByItemList>(true)) list->UpdatePopup();
}

}  // namespace

std::vector<engine::Ref<DropBox>>& DropBox::dropBoxes() {
    static thread_local std::vector<engine::Ref<DropBox>> boxes;
    return boxes;
}

void DropBox::Serialize(engine::Archive& a) { a.Field("model", model); }

void DropBox::PruneBoxes() {
    std::erase_if(dropBoxes(), [](const engine::Ref<DropBox>& box) { return !box; });
}

engine::Ref<DropBox> DropBox::GetById(const std::string& id) {
    PruneBoxes();
    for (const engine::Ref<DropBox>& box : dropBoxes()) {
        // Ids are not checked for duplicates: of two boxes with the same id, the one registered
        // first is found.
        if (box->dropBoxId == id) return box;
    }
    return {};
}

void DropBox::OnStart() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const std::string* id = nullptr;
    if (view && !view->InstantiationData().empty()) id = view->InstantiationData().front().As<std::string>();
    // A first value that is missing, empty or not text keeps the box out of the list, so no item
    // can find it. The removal routine below starts all the same.
    if (id != nullptr && !id->empty()) {
        dropBoxId = *id;
        dropBoxes().push_back(engine::Ref<DropBox>(this));
        Owner()->SetName(dropBoxId);
    } else {
        base::Log::Error(kContext, "Error Dropbox Id not found");
    }
    startTime = engine::Clock::Current().RealTime();
    StartRoutine(RemovalCheck());
}

void DropBox::OnDestroyed() {
    std::erase_if(dropBoxes(), [this](const engine::Ref<DropBox>& box) { return !box || box.Get() == this; });
    // The box and its items hold each other: let go both ways.
    for (const engine::Ref<DropItem>& item : items) {
        if (item.Get() != nullptr) item.Get()->dropBox = {};
    }
    items.clear();
    model = {};
}

void DropBox::AddItemToDropBox(const engine::Ref<DropItem>& item) {
    if (!item) return;
    items.push_back(item);
    engine::Transform& t = item->Owner()->GetTransform();
    // The parent is set first because the two local values below are relative to it: half a unit
    // above the box's origin, unrotated.
    t.SetParent(Owner(), false);
    t.SetLocalPosition({0.0f, 0.5f, 0.0f});
    t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void DropBox::RemoveItemToDropBox(const engine::Ref<DropItem>& item) {
    std::erase_if(items, [&](const engine::Ref<DropItem>& i) { return !i || i == item; });
    // Hides the model as soon as the last item is gone; the box itself stays until RemovalCheck
    // next runs on the owning device.
    if (items.empty() && model) model->SetActive(false);
}

engine::Routine DropBox::RemovalCheck() {
    // A new box is still empty, and an empty box is removed at the first check. Items look for
    // their box at about 1, 3, 5 and 7 seconds after their start, so ten seconds leaves them time
    // to join.
    co_await engine::Seconds(10.0);
    for (;;) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
        // Only the device that controls the room object (the master) removes it.
        if (view && view->OwnedHere()) {
            std::erase_if(items, [](const engine::Ref<DropItem>& i) { return !i; });
            const GameMode mode = GameManager::currentGameMode();
            const bool teamMode = mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode;
            // startTime was taken before the ten-second wait, so the first check sees an age of
            // about 10 and a box in a team mode goes some five checks later.
            const bool old = engine::Clock::Current().RealTime() - startTime >= deathMetchdestoryTime;
            if (items.empty() || (teamMode && old)) {
                for (auto it = items.rbegin(); it != items.rend(); ++it) {
                    if (*it) (void)netplay::Network::Destroy((*it)->Owner());
                }
                (void)netplay::Network::Destroy(Owner());
                PruneBoxes();
                RefreshNearbyList();
                co_return;
            }
        }
        co_await engine::Seconds(1.0);
    }
}

}  // namespace game
