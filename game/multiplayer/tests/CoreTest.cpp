/*
 * Checks the small helpers and records that the multiplayer code shares: child paths, random
 * hashes, UI opacity, JSON records and the string dictionary. Tests that create scene objects or
 * call `StaticMethods` run their body through `AsEngineClient`, while the record and dictionary
 * tests need no engine. Bad input is part of most tests, and where an error is logged a
 * `LogCapture` opened beforehand looks for its text.
 */
#include <game/multiplayer/Core/CoreRecords.h>
#include <game/multiplayer/Core/RoomEventCodes.h>
#include <game/multiplayer/Core/DictionaryOfStringAndString.h>
#include <game/multiplayer/Core/StaticMethods.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Transform.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;
using game::StaticMethods;
namespace gt = game::test;

namespace {

// Runs the body while an engine client is alive. The folders are declared outside the client's
// scope, so they outlast it, and objects made in the body must not be used after it returns.
void AsEngineClient(const std::function<void()>& body) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [&] {
        engine::Client client;
        body();
    });
}

/// Root with three holders; the second holds two weapons. The same shape on every call, as
/// two clients build one character from one template.
Ref<SceneObject> BuildCharacter() {
    // Child indices follow the order of creation: Back 0, Hands 1, Hip 2, and under Hands Pistol
    // 0, Rifle 1. The paths in the test below depend on this order.
    Ref<SceneObject> root = SceneObject::Create("Root");
    for (const char* holder : {"Back", "Hands", "Hip"}) (void)SceneObject::Create(holder, root);
    Ref<SceneObject> hands = root->GetTransform().Child(1);
    (void)SceneObject::Create("Pistol", hands);
    (void)SceneObject::Create("Rifle", hands);
    return root;
}

}  // namespace

TEST(MultiplayerCore, ChildPathsNameTheSameObjectOnAnotherCopy) {
    AsEngineClient([] {
        Ref<SceneObject> mine = BuildCharacter();
        Ref<SceneObject> theirs = BuildCharacter();
        Ref<SceneObject> rifle = mine->GetTransform().Child(1)->GetTransform().Child(1);

        const std::vector<int> path = StaticMethods::BuildChildTree(mine, rifle);
        // Rifle is child 1 of Hands, and Hands is child 1 of the root. Both steps being equal,
        // this case does not show the order of the path; the table below does.
        EXPECT_EQ(path, (std::vector<int>{1, 1}));
        Ref<SceneObject> found = StaticMethods::FindTargetChild(path, theirs);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Name(), "Rifle");
        // Both copies have a "Rifle", so the name alone would not tell which one was found; its
        // grandparent does.
        EXPECT_EQ(found->GetTransform().Parent()->GetTransform().Parent().Get(), theirs.Get());

        // The root's path to itself is as empty as that of an outsider, and only the outsider is
        // logged. An empty path resolves to none below, so the root cannot be sent as a path.
        EXPECT_TRUE(StaticMethods::BuildChildTree(mine, mine).empty());
        // An object outside the hierarchy has no path (and is not mistaken for one).
        base::LogCapture log;
        EXPECT_TRUE(StaticMethods::BuildChildTree(mine, theirs->GetTransform().Child(0)).empty());
        EXPECT_TRUE(log.Contains("not an ancestor"));

        struct Case {
            std::vector<int> path;
            const char* expected;  // nullptr: resolves to none
        };
        // A path starts with the target's own index and is resolved from its end: {0, 1} takes
        // child 1 of the root, Hands, and then its child 0, Pistol. {2, 1} fails because Hands has
        // only children 0 and 1, {0, 0} because Back has none, and {0, 7} already at the root.
        const std::vector<Case> cases = {
            {{}, nullptr},        {{0}, "Back"},      {{0, 1}, "Pistol"}, {{2, 1}, nullptr},
            {{0, 7}, nullptr},    {{-1}, nullptr},    {{0, 0}, nullptr},  {{5}, nullptr},
        };
        for (const Case& c : cases) {
            Ref<SceneObject> target = StaticMethods::FindTargetChild(c.path, theirs);
            if (c.expected == nullptr) {
                EXPECT_FALSE(target) << ::testing::PrintToString(c.path);
            } else {
                ASSERT_TRUE(target) << ::testing::PrintToString(c.path);
                EXPECT_EQ(target->Name(), c.expected);
            }
        }
    });
}

TEST(MultiplayerCore, RandomHashUsesTheThirtySixCharacterAlphabet) {
    AsEngineClient([] {
        EXPECT_EQ(StaticMethods::RandomHash(0), "");
        // The length keeps the checks below from failing by chance: with an even draw, one given
        // character is missing with a probability of (35/36)^2000, about 3e-25.
        const std::string hash = StaticMethods::RandomHash(2000);
        ASSERT_EQ(hash.size(), 2000u);
        EXPECT_EQ(hash.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
        EXPECT_NE(hash.find_first_of("0123456789"), std::string::npos);
        EXPECT_NE(hash.find('z'), std::string::npos);
    });
}

TEST(MultiplayerCore, OpacityReachesTextsWithoutImages) {
    AsEngineClient([] {
        Ref<SceneObject> panel = SceneObject::Create("Panel");
        Ref<ui::Image> image = panel->AddComponent<ui::Image>();
        Ref<ui::Label> label = SceneObject::Create("Text", panel)->AddComponent<ui::Label>();
        image->SetColor({0.2f, 0.4f, 0.6f, 1.0f});
        const std::vector<Ref<ui::Label>> texts = {label};
        // A null list is skipped. The image sits on the label's parent and still keeps its alpha,
        // so only listed elements change and nothing passes down or up the hierarchy.
        StaticMethods::SetUIOpacity(0.25f, nullptr, &texts);
        EXPECT_FLOAT_EQ(label->GetColor().a, 0.25f);
        EXPECT_FLOAT_EQ(image->GetColor().a, 1.0f);
        const std::vector<Ref<ui::Image>> images = {image};
        StaticMethods::SetUIOpacity(0.5f, &images, nullptr);
        EXPECT_FLOAT_EQ(image->GetColor().a, 0.5f);
        // Only alpha is replaced; the colour channels stay as they were set.
        EXPECT_FLOAT_EQ(image->GetColor().g, 0.4f);
        EXPECT_FLOAT_EQ(label->GetColor().a, 0.25f);
    });
}

TEST(MultiplayerCore, RecordsTravelAsTheJsonOfTheirFields) {
    const game::LobbyItem item("Room A", "roomA_1", "Arena", 3, true, false);
    const base::Json json = item;
    // Compares the whole text, so the names and the order of the fields are fixed along with their
    // values.
    EXPECT_EQ(base::json::Dump(json),
              R"({"displayName":"Room A","rawRoomName":"roomA_1","sceneName":"Arena","playerCount":3,"isVisible":true,"isOpen":false})");
    const auto back = json.get<game::LobbyItem>();
    EXPECT_EQ(back.rawRoomName, "roomA_1");
    EXPECT_EQ(back.playerCount, 3);
    // Another client's record with wrong or missing fields reads as defaults.
    const auto bad = base::json::Parse(R"({"userId": 5, "inSession": "yes"})").get<game::PlayerListInfo>();
    // A number where text belongs and text where a flag belongs fall back to the defaults instead
    // of throwing, so a malformed record cannot stop the reader.
    EXPECT_EQ(bad.userId, "");
    EXPECT_FALSE(bad.inSession);
    const game::PlayerListInfo info("u1", true, "NaN");
    EXPECT_EQ(info.sceneName, "NaN");
    EXPECT_EQ(game::StringIntClass("n", 4).id, 0);
    // The codes are compared with literal numbers, so renumbering them fails here.
    EXPECT_EQ(game::RoomEventCodes::WK_EVENT_STARTSESSION, 3);
    EXPECT_EQ(game::RoomEventCodes::WK_EVENT_VOICEVIEW, 13);
}

TEST(MultiplayerCore, SerializableDictionaryRoundTrips) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> values;
        std::size_t expectedPairs;
        const char* error;  // a fragment of the logged error, or nullptr
    };
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {"1", "2", "3"}, 3, nullptr},
        {{}, {}, 0, nullptr},
        {{"a", "b", "c"}, {"1", "2"}, 0,
         "there are 3 keys and 2 values after deserialization. Make sure that both key and value types are serializable."},
        {{"a", "b", "a", "c"}, {"1", "2", "3", "4"}, 2, "same key"},
    };
    for (const Case& c : cases) {
        base::LogCapture log;
        game::DictionaryOfStringAndString loaded;
        // An entry from before the load; the sizes expected below only come out if loading clears
        // the map first, even when it then fails.
        loaded["stale"] = "x";
        loaded.keys = c.keys;
        loaded.values = c.values;
        const std::string error = loaded.OnAfterDeserialize();
        // Unequal lists load nothing. A repeated key ends the load and keeps the pairs before it:
        // a, b, a, c gives 2, whereas merely skipping the second "a" would give 3.
        EXPECT_EQ(loaded.size(), c.expectedPairs);
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_TRUE(log.Contains(c.error));
        } else {
            EXPECT_EQ(error, "");
        }
    }
    game::DictionaryOfStringAndString saved;
    saved["Team1"] = "T1Spawn";
    saved["Team2"] = "T2Spawn";
    saved["Solo"] = "Spawn";
    saved.OnBeforeSerialize();
    game::DictionaryOfStringAndString loaded;
    // Only the two lists are carried over, as in a saved file; the map has to be rebuilt from
    // them.
    loaded.keys = saved.keys;
    loaded.values = saved.values;
    EXPECT_EQ(loaded.OnAfterDeserialize(), "");
    using Plain = std::map<std::string, std::string>;
    // The casts limit the comparison to the map entries and leave the key and value lists out.
    EXPECT_EQ(static_cast<const Plain&>(loaded), static_cast<const Plain&>(saved));
    game::DictionaryOfStringAndString empty;
    empty.OnBeforeSerialize();
    EXPECT_TRUE(empty.keys.empty() && empty.values.empty());
}
