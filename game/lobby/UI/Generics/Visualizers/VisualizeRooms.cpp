/*
 * Keeps its own copy of the lobby's room list and turns it into buttons. The copy is replaced by a
 * caller's list, by a fetch from the lobby logic, or by the per-frame check when autoUpate is on;
 * each of these ends in RefreshList, which destroys the old buttons and applies the filters again.
 */
#include <game/lobby/UI/Generics/Visualizers/VisualizeRooms.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/lobby/UI/RoomButton.h>

#include <base/Log.h>

namespace game {

void VisualizeRooms::Serialize(engine::Archive& a) {
    a.Field("parentObj", parentObj);
    a.Field("roomButton", roomButton);
    a.Field("autoUpate", autoUpate);
    a.Field("canDisplaySessionRooms", canDisplaySessionRooms);
    a.Field("onlyDisplaySessionRooms", onlyDisplaySessionRooms);
    a.Field("filterRooms", filterRooms);
    a.Field("debugging", debugging);
    a.Field("logic", logic);
    a.Method("GetRoomListFromUI", &VisualizeRooms::GetRoomListFromUI);
    a.Method("WaitForListChange", &VisualizeRooms::WaitForListChange);
    a.Method("SetFilter", &VisualizeRooms::SetFilter);
    a.Method("RefreshList", &VisualizeRooms::RefreshList);
}

void VisualizeRooms::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

// With autoUpate on and a logic present, a list whose size differs from the logic's is replaced on
// the next frame.
void VisualizeRooms::ManullayUpdateList(std::map<std::string, net::room::RoomInfo> rooms) {
    _roomList = std::move(rooms);
    RefreshList();
}

void VisualizeRooms::GetRoomListFromUI() {
    if (!logic) logic = lobby::FindLogic();
    if (!logic) return;
    _roomList = logic->GetRoomList();  // a copy: the controller's list is refilled in place
    RefreshList();
}

void VisualizeRooms::WaitForListChange() { StartRoutine(WaitForChange()); }

// Waits until the logic has at least one room, then copies the list. It also keeps waiting while
// there is no logic, so one assigned later still ends the wait.
engine::Routine VisualizeRooms::WaitForChange() {
    if (!logic) logic = lobby::FindLogic();
    const engine::Ref<VisualizeRooms> self(this);
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait3([self] { return self && self->logic && !self->logic->GetRoomList().empty(); });
    co_await std::move(wait3);
    GetRoomListFromUI();
}

void VisualizeRooms::SetFilter(std::string text) {
    // The filter is stored at once but takes effect at the next refresh, which waits for a
    // non-empty list.
    filterRooms = std::move(text);
    WaitForListChange();
}

void VisualizeRooms::OnFrame() {
    if (!autoUpate || !logic) return;
    // Sizes are compared rather than contents, which keeps the per-frame check cheap.
    if (_roomList.size() != logic->GetRoomList().size()) GetRoomListFromUI();
}

void VisualizeRooms::RefreshList() {
    const engine::Ref<engine::SceneObject> parent = parentObj ? parentObj : Owner();
    if (!parent) return;
    // The parent is emptied completely, so the roomButton template must live elsewhere.
    for (const engine::Ref<engine::SceneObject>& child : parent->GetTransform().Children()) engine::DestroyNow(child);
    std::size_t shown = 0, refused = 0;
    for (const auto& [name, info] : _roomList) {
        if (!filterRooms.empty() && name.find(filterRooms) == std::string::npos) continue;
        const bool sessionRoom = name.find('_') != std::string::npos;
        if (!canDisplaySessionRooms && sessionRoom) continue;
        // Compares the part before the first "_". With "Alpha" set, "Alpha_Map1" passes and
        // "Beta_Map1" is skipped, while a plain "Beta" is no session room and still passes.
        if (!onlyDisplaySessionRooms.empty() && canDisplaySessionRooms && sessionRoom &&
            name.substr(0, name.find('_')) != onlyDisplaySessionRooms) {
            continue;
        }
        if (!info.visible) continue;
        // Tested after the other filters, so the warning counts only rooms that would otherwise
        // have been shown.
        if (!lobby::IsListable(info)) {
            ++refused;
            continue;
        }
        if (shown == lobby::kMaxListedRooms) break;
        GenerateRoomButton(name, info);
        ++shown;
    }
    if (refused > 0) base::Log::Warning("game.lobby", std::to_string(refused) + " listed rooms break the room service's limits; not shown");
}

// Does nothing without a template or parent. The clone is activated explicitly, so the template
// itself may be kept inactive.
void VisualizeRooms::GenerateRoomButton(const std::string& name, const net::room::RoomInfo& info) {
    const engine::Ref<engine::SceneObject> parent = parentObj ? parentObj : Owner();
    if (!roomButton || !parent) return;
    const engine::Ref<engine::SceneObject> button = engine::Clone(roomButton, parent);
    if (!button) return;
    button->SetActive(true);
    button->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    button->GetTransform().SetLocalScale(glm::vec3(1.0f));
    if (const engine::Ref<RoomButton> room = button->Get<RoomButton>()) {
        room->SetRoomValues(info, "OPEN", "CLOSED");
        room->SetRoomName(name);
    }
}

}  // namespace game
