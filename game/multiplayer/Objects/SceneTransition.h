#pragma once

#include <game/multiplayer/Core/SceneDatabase.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <netplay/RemoteMethods.h>

#include <string>
#include <vector>

namespace engine {
class Collider;
}  // namespace engine

namespace game {

class SceneDatabaseAsset;

/// A trigger volume that sends the local player to another scene of the session through the
/// session core's travel: at once when the local player's character enters (`autoTravel`), or
/// on the button `buttonToTravel` while it stands inside, with the `activeOnEnter` prompts
/// shown meanwhile. With `sendAllTogether` the travel goes out as "SendToScene" to everybody
/// in the room (any player may send it), and each client travels on its own to this volume's
/// target. A target that is not an enabled scene of the scene database, or an entrance point
/// that scene does not list, travels nowhere. Every character raises the any-player events;
/// only the local player's own character (its view controlled here) raises the owner events
/// and travels. Main loop only.
class SceneTransition : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    bool autoTravel = false;
    std::string buttonToTravel = "E";
    std::vector<engine::Ref<engine::SceneObject>> activeOnEnter;
    std::string LoadSceneName;
    std::string SpawnAtPoint;
    bool sendAllTogether = true;
    /// The session's scenes; when unset, the session core's database is used.
    engine::Ref<SceneDatabaseAsset> database;
    engine::ContentEvent<> OnAnyPlayerEnterTrigger;
    engine::ContentEvent<> OnAnyPlayerExitTrigger;
    engine::ContentEvent<> OnOwnerEnterTrigger;
    engine::ContentEvent<> OnOwnerExitTrigger;
    engine::ContentEvent<> BeforeTravel;
    /// Set only while the local player stands in a volume without `autoTravel`.
    bool acceptingInput = false;
    /// The local player's character that last entered or left.
    engine::Ref<engine::SceneObject> targetPlayer;
    engine::Color gizmoColor{1.0f, 0.92f, 0.016f, 0.3f};
    engine::Color gizmoError{1.0f, 0.0f, 0.0f, 1.0f};

    virtual void SetDatabase(engine::Ref<SceneDatabaseAsset> value);
    /// Starts the travel (also for scene events): everybody through "SendToScene" with
    /// `sendAllTogether`, otherwise this client alone after `BeforeTravel`.
    virtual void Travel();
    /// Receiver of "SendToScene": stops sending together here and travels. Refused when this
    /// volume does not send everybody together (any more), or names another entrance point.
    virtual void SendToScene(const std::string& entrancePoint, const netplay::CallInfo& info);

    /// What is wrong with this volume as content: a box collider that is a trigger, layer 2, a
    /// scene database with its target, and a network view when everybody travels together.
    [[nodiscard]] std::vector<std::string> ContentProblems() const;
    /// `gizmoColor` for a sound volume, `gizmoError` otherwise.
    [[nodiscard]] engine::Color VolumeColor() const;

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    struct Inside {
        engine::Ref<engine::SceneObject> character;
        int colliders = 0;
    };

    /// The character a collider belongs to, or empty when it is none.
    [[nodiscard]] static engine::Ref<engine::SceneObject> CharacterOf(const engine::Collider& collider);
    /// Counts one collider of `character` in (+1) or out (-1); the character's new count.
    int Count(const engine::Ref<engine::SceneObject>& character, int change);
    [[nodiscard]] const std::vector<DatabaseScene>* Scenes() const;
    [[nodiscard]] std::string TargetProblem() const;
    void ShowPrompts(bool shown);

    std::vector<Inside> inside_;
};

}  // namespace game
