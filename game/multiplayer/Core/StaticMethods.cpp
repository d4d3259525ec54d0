/*
 * Turns a scene object into a path of sibling indices and back, and adds small helpers for random
 * text and UI alpha. BuildChildTree climbs from the object to its ancestor, and FindTargetChild
 * reads the same list backwards to descend again, so the order of the entries must stay matched
 * between the two.
 */
#include <game/multiplayer/Core/StaticMethods.h>

#include <base/Log.h>
#include <engine/core/Random.h>
#include <engine/core/Transform.h>

#include <string_view>

namespace game {

namespace {
constexpr std::string_view kContext = "game.multiplayer";
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

std::vector<int> StaticMethods::BuildChildTree(const engine::Ref<engine::SceneObject>& parent,
                                               const engine::Ref<engine::SceneObject>& start, bool debugging) {
    std::vector<int> tree;
    engine::Ref<engine::SceneObject> current = start;
    // With `start` as child 0 of an object that is child 2 of `parent`, the climb gives {0, 2};
    // FindTargetChild then takes child 2 first and child 0 next.
    while (current && current.Get() != parent.Get()) {
        if (debugging) base::Log::Info(kContext, current->Name());
        tree.push_back(static_cast<int>(current->GetTransform().SiblingIndex()));
        current = current->GetTransform().Parent();
    }
    // Walking off the top means `parent` was never met: such a path would name something else.
    if (!current) {
        base::Log::Error(kContext, "BuildChildTree: the parent is not an ancestor of the start object");
        return {};
    }
    return tree;
}

engine::Ref<engine::SceneObject> StaticMethods::FindTargetChild(const std::vector<int>& tree,
                                                                const engine::Ref<engine::SceneObject>& start) {
    if (tree.empty() || !start) return {};
    engine::Ref<engine::SceneObject> current = start;
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        const int index = *it;
        // Indices hold only while siblings keep their order and number, so each is checked against
        // the present child count before use.
        if (index < 0 || static_cast<std::size_t>(index) >= current->GetTransform().ChildCount()) return {};
        current = current->GetTransform().Child(static_cast<std::size_t>(index));
        if (!current) return {};
    }
    return current;
}

std::string StaticMethods::RandomHash(std::size_t length) {
    std::string hash;
    hash.reserve(length);
    auto& random = engine::Random::Shared();
    for (std::size_t i = 0; i < length; ++i) {
        // The draw relies on Range leaving out its upper bound: 36 characters allow indices 0 to
        // 35.
        hash.push_back(kAlphabet[static_cast<std::size_t>(random.Range(0, static_cast<int>(kAlphabet.size())))]);
    }
    return hash;
}

void StaticMethods::SetUIOpacity(float amount, const std::vector<engine::Ref<ui::Image>>* images,
                                 const std::vector<engine::Ref<ui::Label>>* texts) {
    if (images != nullptr) {
        for (const auto& image : *images) {
            // Red, green and blue stay as they were; empty references are skipped.
            if (image) image->SetColor(image->GetColor().WithAlpha(amount));
        }
    }
    if (texts != nullptr) {
        for (const auto& text : *texts) {
            if (text) text->SetColor(text->GetColor().WithAlpha(amount));
        }
    }
}

}  // namespace game
