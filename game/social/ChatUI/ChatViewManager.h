#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/ListView.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine

namespace game {

class ChatMessageItem;
struct ChatMessageData;

/// One chat tab: a recycling list of lines, oldest first. Each line is measured once by a hidden
/// cell; bursts are added one line per two frame ends and the list is trimmed once a burst is done.
class ChatViewManager final : public engine::Component, public ui::ListDataSource {
public:
    engine::Ref<ui::ListView> scroller;
    engine::Ref<engine::SceneObject> cellTemplate;
    std::vector<std::shared_ptr<ChatMessageData>> chatList;
    engine::Ref<ChatMessageItem> sizeCalculateItem;
    int MaxChatLimit = 150;
    std::deque<std::shared_ptr<ChatMessageData>> willAddItem;
    bool isAdding = false;

    void AddChatItem(std::shared_ptr<ChatMessageData> message);
    void AddChatItem(const std::vector<std::shared_ptr<ChatMessageData>>& messages);
    /// A line from a made-up player, for scene content that wants a lively chat.
    void DummyChat(const std::string& name, const std::string& message);
    void Refreash();

    int GetNumberOfCells(ui::ListView& list) override;
    float GetCellSize(ui::ListView& list, int dataIndex) override;
    engine::Ref<engine::SceneObject> GetCellView(ui::ListView& list, int dataIndex, int cellIndex) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    void EnsureMeasuringCell();
    float Measure(const ChatMessageData& message);
    void TrimOldest();
    engine::Routine Adding();
};

}  // namespace game
