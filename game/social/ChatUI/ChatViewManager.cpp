/*
 * Queues incoming lines for one tab, measures them and feeds them to the recycling list.
 * AddChatItem only fills willAddItem and starts the Adding routine if none is running; the routine
 * moves lines over to chatList with their height set, then trims and reloads once the queue is
 * empty. The list asks back through the data source methods, which read chatList by index.
 * DummyChat skips the queue and does its work at once. Because the list takes sizes from the
 * lines, a line must be measured before it joins chatList.
 */
#include <game/social/ChatUI/ChatViewManager.h>

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/ProfileFrameInfo.h>
#include <game/core/LevelScript/ProfileImageInfo.h>
#include <game/social/ChatUI/ChatMessageData.h>
#include <game/social/ChatUI/ChatMessageItem.h>

#include <engine/content/Archive.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void ChatViewManager::Serialize(engine::Archive& archive) {
    archive.Field("scroller", scroller);
    archive.Field("cellTemplate", cellTemplate);
    archive.Field("MaxChatLimit", MaxChatLimit);
}

void ChatViewManager::OnCreate() {
    // Lines may arrive before the first frame: the measuring cell exists from the start.
    EnsureMeasuringCell();
}

void ChatViewManager::OnStart() {
    if (scroller) {
        scroller->SetDataSource(engine::Ref<engine::Component>(this));
        scroller->ClearAll();
    }
}

void ChatViewManager::EnsureMeasuringCell() {
    if (sizeCalculateItem) return;
    engine::Ref<engine::SceneObject> parent;
    // The cell goes beside this view where it can, so hiding the view's own object does not switch
    // the cell off with it.
    if (const auto owner = Owner()) parent = owner->GetTransform().Parent() ? owner->GetTransform().Parent() : owner;
    engine::Ref<engine::SceneObject> cell;
    if (cellTemplate) cell = parent ? engine::Clone(cellTemplate, parent) : engine::Clone(cellTemplate);
    // Without a template a bare object stands in: it has no labels, so measuring gives the item's
    // starting height of 50.
    if (!cell) cell = parent ? engine::SceneObject::Create("SizeCalculateItem", parent) : engine::SceneObject::Create("SizeCalculateItem");
    cell->SetName("SizeCalculateItem");
    cell->SetActive(true);
    auto group = cell->Get<ui::Group>();
    if (!group) group = cell->AddComponent<ui::Group>();
    // The cell stays active and is hidden by alpha instead, with hits off so it cannot block input
    // to the real list.
    group->SetAlpha(0);
    group->SetBlocksHits(false);
    group->SetInteractable(false);
    sizeCalculateItem = cell->Get<ChatMessageItem>();
    if (!sizeCalculateItem) sizeCalculateItem = cell->AddComponent<ChatMessageItem>();
}

float ChatViewManager::Measure(const ChatMessageData& message) {
    EnsureMeasuringCell();
    return sizeCalculateItem ? sizeCalculateItem->SetData(message) : message.cellSize;
}

void ChatViewManager::TrimOldest() {
    // Removes a block of 50, not just the excess: with a limit of 150, 149 lines stay, 150 become
    // 100 and 210 become 160. The min covers a limit under 50, where a list of 30 is emptied.
    if (static_cast<int>(chatList.size()) < MaxChatLimit) return;
    const auto count = std::min<std::size_t>(50, chatList.size());
    chatList.erase(chatList.begin(), chatList.begin() + static_cast<std::ptrdiff_t>(count));
}

void ChatViewManager::AddChatItem(std::shared_ptr<ChatMessageData> message) {
    if (!message) return;
    AddChatItem(std::vector<std::shared_ptr<ChatMessageData>>{std::move(message)});
}

void ChatViewManager::AddChatItem(const std::vector<std::shared_ptr<ChatMessageData>>& messages) {
    for (const auto& message : messages) {
        if (message) willAddItem.push_back(message);
    }
    // A hidden tab keeps receiving lines: the routine runs without a host, holding this view.
    if (!isAdding) engine::StartRoutine(Adding());
}

// Three queued lines take six frame ends and cause a single reload; lines that arrive meanwhile
// join the same run and put the reload off further. The view can go away during a wait, so it is
// reached through self and checked again after each one.
engine::Routine ChatViewManager::Adding() {
    const engine::Ref<ChatViewManager> self(this);
    self->isAdding = true;
    while (self) {
        if (self->willAddItem.empty()) {
            self->TrimOldest();
            self->Refreash();
            self->isAdding = false;
            co_return;
        }
        co_await engine::EndOfFrame{};
        if (!self || self->willAddItem.empty()) continue;
        const std::shared_ptr<ChatMessageData> message = self->willAddItem.front();
        message->cellSize = self->Measure(*message);
        self->chatList.push_back(message);
        self->willAddItem.pop_front();
        co_await engine::EndOfFrame{};
    }
}

void ChatViewManager::DummyChat(const std::string& name, const std::string& message) {
    // Trims before adding, so a full list of 150 ends at 101.
    TrimOldest();
    auto line = std::make_shared<ChatMessageData>();
    // The name doubles as the id, so the line shows on the left unless it equals the local user's
    // id.
    line->playerId = name;
    line->playerName = name;
    line->playerProfileImageType = ProfileImageType::DefaultProfile;
    {
        const auto& images = GameData::intance().profileImages;
        const auto& frames = GameData::intance().profileFrames;
        if (!images.empty()) line->playerProfileImageId = images[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(images.size())))]->AssetId;
        if (!frames.empty()) line->playerProfileFrameId = frames[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(frames.size())))]->AssetId;
    }
    line->messageText = message;
    line->cellSize = Measure(*line);
    chatList.push_back(std::move(line));
    Refreash();
}

void ChatViewManager::Refreash() {
    if (scroller) scroller->ReloadData(1.0f);
}

int ChatViewManager::GetNumberOfCells(ui::ListView&) { return static_cast<int>(chatList.size()); }

float ChatViewManager::GetCellSize(ui::ListView&, int dataIndex) {
    // An index outside the list gets 0 instead of a read past its end.
    return dataIndex >= 0 && dataIndex < static_cast<int>(chatList.size()) ? chatList[static_cast<std::size_t>(dataIndex)]->cellSize : 0.0f;
}

engine::Ref<engine::SceneObject> ChatViewManager::GetCellView(ui::ListView& list, int dataIndex, int cellIndex) {
    const engine::Ref<engine::SceneObject> cell = list.GetCellView(cellTemplate);
    if (!cell) return cell;
    cell->SetName("Cell " + std::to_string(cellIndex));
    if (const auto item = cell->Get<ChatMessageItem>(); item && dataIndex >= 0 && dataIndex < static_cast<int>(chatList.size())) {
        // A recycled cell may still hold another line until this runs. The returned height is not
        // needed, as the list uses the one measured earlier.
        item->SetData(*chatList[static_cast<std::size_t>(dataIndex)]);
    }
    return cell;
}

}  // namespace game
