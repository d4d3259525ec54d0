// The hub's music chooser on real toggles: the remembered track plays when the list is built,
// a choice plays at once and is remembered, and an index or a clip that is not there changes
// nothing.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/home/HomeScene/MusicItem.h>
#include <game/home/HomeScene/MusicManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/Sound.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Pairs the manager under test with the source it plays through, so a test can drive the one and
// listen to the other.
struct Chooser {
    Ref<MusicManager> manager;
    Ref<engine::SoundSource> source;
};

// Builds a small chooser scene by hand. The template hangs under the root, beside Content, so
// Entries() finds the built copies and not the template itself.
Chooser MakeChooser() {
    const Ref<SceneObject> root = SceneObject::Create("Music");
    Chooser c;
    c.source = root->AddComponent<engine::SoundSource>();
    const Ref<SceneObject> content = SceneObject::Create("Content", root);
    (void)content->AddComponent<ui::ToggleGroup>();
    const Ref<SceneObject> templateObject = SceneObject::Create("MusicItem", root);
    const Ref<MusicItem> item = templateObject->AddComponent<MusicItem>();
    item->musicName = SceneObject::Create("Name", templateObject)->AddComponent<ui::Label>();
    (void)templateObject->AddComponent<ui::Toggle>();
    templateObject->SetActive(false);
    // The manager's fields are filled after it is added, so they must be complete before the
    // caller runs the first frame and reads the entries.
    c.manager = root->AddComponent<MusicManager>();
    c.manager->audioSource = c.source;
    c.manager->content = content;
    c.manager->musicItemPrefab = item;
    // Valid indices are 0 to 2. The middle entry names a clip that does not load, which lets a
    // test choose it while Harbour plays.
    c.manager->musicList = {MusicData{"Harbour", "", "Audio/Music/Harbour"},
                            MusicData{"Broken", "", "Audio/Music/NoSuchTrack"},
                            MusicData{"Canyon", "", "Audio/Music/Canyon"}};
    return c;
}

// An empty string stands both for no clip and for a clip that is not playing.
std::string Playing(const engine::SoundSource& source) {
    return source.Clip() && source.IsPlaying() ? source.Clip()->name : "";
}

// Toggles come back in child order, which the tests take to be the order of musicList: entries[2]
// belongs to Canyon.
std::vector<Ref<ui::Toggle>> Entries(const Chooser& c) {
    std::vector<Ref<ui::Toggle>> toggles;
    for (const auto& child : c.manager->content->GetTransform().Children()) toggles.push_back(child->Get<ui::Toggle>());
    return toggles;
}

TEST(MusicManager, TheRememberedTrackPlaysAndAChoiceIsKeptOnlyWhenItsClipLoads) {
    RunGameClient([](engine::Client& client) {
        // Stored before the chooser exists, because the remembered index is applied while the list
        // is built.
        GameManager::SelectedBGMIndex(2);
        const Chooser c = MakeChooser();
        client.Advance(0.02);
        const auto entries = Entries(c);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[2]->IsOn());
        EXPECT_FALSE(entries[0]->IsOn());
        EXPECT_NE(Playing(*c.source).find("Canyon"), std::string::npos) << Playing(*c.source);

        base::LogCapture log;
        entries[0]->SetIsOn(true);
        EXPECT_TRUE(log.Contains("ReportEvent: BGM selected Harbour"));
        EXPECT_NE(Playing(*c.source).find("Harbour"), std::string::npos);
        EXPECT_EQ(GameManager::SelectedBGMIndex(), 0);

        // A clip that loads nothing: only the event; the track and the stored choice stay.
        log.Clear();
        entries[1]->SetIsOn(true);
        EXPECT_TRUE(log.Contains("ReportEvent: BGM selected Broken"));
        EXPECT_NE(Playing(*c.source).find("Harbour"), std::string::npos);
        EXPECT_EQ(GameManager::SelectedBGMIndex(), 0);

        // Cleared so the check for a missing event covers just the next two calls. They lie
        // directly outside the valid range, one past each end.
        log.Clear();
        c.manager->SelectBGM(3);
        c.manager->SelectBGM(-1);
        EXPECT_TRUE(log.Contains("Invalid BGM index selected.", base::LogLevel::Warning));
        EXPECT_FALSE(log.Contains("ReportEvent: BGM selected"));
        EXPECT_EQ(GameManager::SelectedBGMIndex(), 0);
    });
}

TEST(MusicManager, AStoredIndexBeyondTheListSwitchesNothingOn) {
    RunGameClient([](engine::Client& client) {
        // 7 is past the last index, 2. The stored value is expected to stay 7 rather than be
        // corrected.
        GameManager::SelectedBGMIndex(7);
        const Chooser c = MakeChooser();
        client.Advance(0.02);
        for (const auto& toggle : Entries(c)) EXPECT_FALSE(toggle->IsOn());
        EXPECT_EQ(Playing(*c.source), "");
        EXPECT_EQ(GameManager::SelectedBGMIndex(), 7);
        // Rebuilding replaces the entries instead of adding to them.
        c.manager->SpawnMusicToggles();
        // Counted with no frame in between, so the old entries must be out of Content when the
        // call returns; otherwise there would be six.
        EXPECT_EQ(Entries(c).size(), 3u);
    });
}

}  // namespace
}  // namespace game::test
