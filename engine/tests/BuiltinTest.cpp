/*
 * Checks that built-in content loads from files and that JSON records are read and written as
 * expected. The loader tests first write small files under Resources in the fixture's folder, then
 * ask Builtin::Load for them by path without extension. The record tests need no files: they pass
 * parsed JSON through ReadRecord, look at the values or errors, and compare the text WriteRecord
 * gives back. Another test calls component methods by name and looks at what the registry holds
 * about them.
 */
#include "ContentTestSupport.h"

#include <engine/content/Records.h>

using namespace contenttest;
using engine::Ref;

namespace {

class BuiltinLoad : public ContentTest {};

// Builds only the start of a PNG: the 8-byte signature and an IHDR chunk with no checksum and no
// pixels after it. That serves tests that ask for the size, but a full decoder would refuse it.
std::string Png(int width, int height) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The length is passed because the literal holds zero bytes, at which the plain constructor
    // would stop. 0x0d is 13, the size of an IHDR body: 4 bytes of width, 4 of height and the 5
    // added at the end.
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (int v : {width, height}) {
        // PNG numbers are big-endian, so the top byte goes first: 64 becomes 00 00 00 40.
        b += static_cast<char>((v >> 24) & 0xff);
        b += static_cast<char>((v >> 16) & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
        b += static_cast<char>(v & 0xff);
    }
    return b + std::string(5, '\0');
}

// Builds a silent mono 16-bit PCM file. At 2 bytes a sample the sample rate is half the byte rate,
// so 8000 bytes a second means 4000 Hz, and 4000 data bytes last 4000 / 8000 = 0.5 s.
std::string Wav(std::uint32_t byteRate, std::uint32_t dataBytes) {
    auto le = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    std::string fmt = std::string("\x01\0\x01\0", 4) + le(byteRate / 2) + le(byteRate) + std::string("\x02\0\x10\0", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, and the samples come on top.
    return "RIFF" + le(36 + dataBytes) + "WAVE" + "fmt " + le(16) + fmt + "data" + le(dataBytes) + std::string(dataBytes, '\0');
}

TEST_F(BuiltinLoad, LoadsEachKindOnceSharedPerPath) {
    folder.Write("Resources/Notes.txt", "hello");
    folder.Write("Resources/Icons/Coin.png", Png(64, 32));
    folder.Write("Resources/Audio/Click.wav", Wav(8000, 4000));
    folder.Write("Resources/Templates/Box.template.json",
                 R"({"format": "template/1", "root": {"id": "box", "components": [{"type": "Probe", "fields": {"note": "box"}}]}})");
    // The catalog points at other content with res: paths. Loading it has to resolve them to the
    // very objects that a direct load of the same path gives, which the comparisons below check.
    folder.Write("Resources/GameCatalog.asset.json", R"({"format": "asset/1", "type": "Catalog", "fields": {
        "title": "All", "levels": [{"hp": 1}, {"hp": 2, "tags": ["boss"]}], "notes": "res:Notes", "crate": "res:Templates/Box",
        "team": "Red"}})");

    const Ref<Catalog> catalog = engine::Builtin::Load<Catalog>("GameCatalog");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->title, "All");
    ASSERT_EQ(catalog->levels.size(), 2u);
    EXPECT_EQ(catalog->levels[1].tags, std::vector<std::string>{"boss"});
    EXPECT_EQ(catalog->team, Team::Red);
    ASSERT_TRUE(catalog->notes);
    EXPECT_EQ(catalog->notes->Text(), "hello");
    EXPECT_EQ(catalog->notes, engine::Builtin::Load<engine::TextAsset>("Notes"));
    EXPECT_EQ(catalog->crate, engine::Builtin::Load<engine::SceneObject>("Templates/Box"));
    EXPECT_EQ(catalog, engine::Builtin::Load<Catalog>("GameCatalog")) << "one shared instance per path";
    EXPECT_EQ(catalog->Path(), "GameCatalog");

    const Ref<engine::SpriteAsset> coin = engine::Builtin::Load<engine::SpriteAsset>("Icons/Coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->Width(), 64);
    EXPECT_EQ(coin->Height(), 32);
    EXPECT_EQ(coin->Name(), "Coin");
    const Ref<engine::AudioClipAsset> click = engine::Builtin::Load<engine::AudioClipAsset>("Audio/Click");
    ASSERT_TRUE(click);
    EXPECT_DOUBLE_EQ(click->Length(), 0.5);
    EXPECT_EQ(engine::Builtin::Load<Probe>("Templates/Box")->note, "box");
    EXPECT_FALSE(engine::Builtin::Load<Mover>("Templates/Box")) << "the template has no Mover";
}

TEST_F(BuiltinLoad, MissingBrokenAndUnsafePathsGiveNothing) {
    folder.Write("Resources/Bad.asset.json", R"({"format": "asset/1", "type": "Catalog", "fields": {"title": 3}})");
    base::LogCapture log;
    EXPECT_FALSE(engine::Builtin::Load<Catalog>("Missing"));
    EXPECT_FALSE(engine::Builtin::Load<Catalog>("Bad"));
    EXPECT_TRUE(log.Contains("Bad.asset.json: fields.title: expected a text"));
    // Paths are taken relative to Resources, so one that climbs out of it or starts at the file
    // system's root gives null.
    EXPECT_FALSE(engine::Builtin::Load<engine::TextAsset>("../tags-and-layers"));
    EXPECT_FALSE(engine::Builtin::Load<engine::TextAsset>("/etc/passwd"));
}

TEST(Records, ReadStrictlyOrLenientlyAndWriteInDeclarationOrder) {
    RegisterTypes();
    Stats stats;
    // Lenient reading turns the text 42 into a number. Strict reading below refuses it, reports
    // the unknown field as well, and leaves hp at its default of 100.
    engine::ContentErrors errors = engine::ReadRecord(base::Json::parse(R"({"hp": "42", "extra": 1})"), stats, engine::ReadMode::Lenient);
    EXPECT_EQ(stats.hp, 42) << "wire records take numbers as text";
    Stats strict;
    errors = engine::ReadRecord(base::Json::parse(R"({"hp": "42", "extra": 1})"), strict, engine::ReadMode::Strict, "wire");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Text(), "wire: hp: expected a whole number, found a text");
    EXPECT_EQ(errors[1].path, "extra");
    EXPECT_EQ(strict.hp, 100);
    stats.tags = {"a"};
    EXPECT_EQ(base::json::Dump(engine::WriteRecord(stats)), R"({"hp":42,"tags":["a"]})");
    std::vector<Stats> list;
    EXPECT_TRUE(engine::ReadRecord(base::Json::parse(R"([{"hp": 1}, {"hp": 2}])"), list).empty());
    EXPECT_EQ(list.size(), 2u);
}

}  // namespace

namespace {

TEST(Records, ColoursCurvesGradientsAndRotationsRoundTrip) {
    Look look;
    // Several input forms are mixed here. The alpha 0x80 is 128 / 255 = 0.502, a curve key may be
    // a pair or an object, and three numbers for a rotation are angles in degrees, so 90 about y
    // gives a quaternion y of sin 45° = 0.7071.
    const base::Json in = base::Json::parse(R"({"tint": "#FF000080", "curve": {"keys": [[0, 1], {"time": 2, "value": 3, "outTangent": 1}]},
        "fade": {"colorKeys": [{"color": [0, 1, 0], "time": 0.5}], "alphaKeys": [{"alpha": 0.25, "time": 1}], "mode": "Fixed"},
        "spin": [0, 90, 0], "plane": {"x": 1, "y": 2, "z": 3, "w": 4}})");
    EXPECT_TRUE(engine::ReadRecord(in, look, engine::ReadMode::Strict).empty());
    EXPECT_FLOAT_EQ(look.tint.r, 1.0f);
    EXPECT_NEAR(look.tint.a, 0.5f, 0.01f);
    ASSERT_EQ(look.curve.Keys().size(), 2u);
    EXPECT_FLOAT_EQ(look.curve.Keys()[1].outTangent, 1.0f);
    ASSERT_EQ(look.fade.ColorKeys().size(), 1u);
    EXPECT_FLOAT_EQ(look.fade.ColorKeys()[0].color.g, 1.0f);
    EXPECT_EQ(look.fade.Mode(), FadeMode::Fixed);
    EXPECT_NEAR(look.spin.y, 0.7071f, 1e-3f);
    EXPECT_EQ(look.plane, glm::vec4(1, 2, 3, 4));
    // Writing settles on one form: a key is time, value, in tangent, out tangent, and a rotation
    // is x, y, z, w. Reading must therefore tell four numbers (a quaternion) from three (angles),
    // or the second trip below would change the spin.
    EXPECT_EQ(base::json::Dump(engine::WriteRecord(look)),
              R"({"tint":[1,0,0,0.5019608],"curve":{"keys":[[0,1,0,0],[2,3,0,1]]},)"
              R"("fade":{"colorKeys":[{"color":[0,1,0],"time":0.5}],"alphaKeys":[{"alpha":0.25,"time":1}],"mode":"Fixed"},)"
              R"("spin":[0,0.70710677,0,0.70710677],"plane":[1,2,3,4]})");
    Look back;
    EXPECT_TRUE(engine::ReadRecord(engine::WriteRecord(look), back, engine::ReadMode::Strict).empty());
    EXPECT_EQ(base::json::Dump(engine::WriteRecord(back)), base::json::Dump(engine::WriteRecord(look)));
}

class DeclaredMethods : public ContentTest {};

TEST_F(DeclaredMethods, ServeMessagesAndDelayedCallsByName) {
    const Ref<engine::SceneObject> object = engine::SceneObject::Create("Target");
    const Ref<Mover> mover = object->AddComponent<Mover>();
    engine::Message(object, "Ping");
    // The argument travels in a std::any holding an int, the same type the registry gives as Hit's
    // argumentType below.
    engine::Message(object, "Hit", std::any(5));
    engine::Message(object, "NoSuchMethod");
    EXPECT_EQ(mover->pings, 1);
    EXPECT_EQ(mover->hits, std::vector<int>{5});
    mover->Schedule("Ping", 0.01);
    Frame();
    Frame();
    EXPECT_EQ(mover->pings, 2);
    const engine::TypeInfo* info = engine::ComponentRegistry::Find("Mover");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fields.front(), "speed");
    ASSERT_NE(info->FindMethod("Hit"), nullptr);
    EXPECT_EQ(*info->FindMethod("Hit")->argumentType, std::type_index(typeid(int)));
    EXPECT_EQ(engine::ComponentRegistry::TypeNameOf(*mover), "Mover");
}

}  // namespace

namespace {

// A record that declares its fields from outside, held by shared pointers in a list.
struct Loot {
    int id = 0;
    std::string name;
};

}  // namespace

// A specialisation must be declared in a namespace that encloses engine. The unnamed namespace
// does not, so it is closed before this and opened again after it.
template <>
struct engine::RecordFields<Loot> {
    static void Serialize(engine::Archive& a, Loot& loot) {
        a.Field("id", loot.id);
        a.Field("name", loot.name);
    }
};

namespace {

struct Bag {
    std::vector<std::shared_ptr<Loot>> items;
    std::shared_ptr<Loot> best;
    void Serialize(engine::Archive& a) {
        a.Field("items", items);
        a.Field("best", best);
    }
};

TEST(Records, OutsideDeclaredSharedRecordsReadStrictlyAndCopyTheirRecords) {
    Bag bag;
    const auto read = engine::ReadRecord(base::Json::parse(R"({"items": [{"id": 1, "name": "a"}, {"id": 2}], "best": {"id": 3}})"),
                                         bag, engine::ReadMode::Strict);
    EXPECT_TRUE(read.empty()) << (read.empty() ? "" : read[0].Text());
    ASSERT_EQ(bag.items.size(), 2u);
    ASSERT_TRUE(bag.items[0] && bag.items[1] && bag.best);
    EXPECT_EQ(bag.items[0]->name, "a");
    EXPECT_EQ(bag.items[1]->id, 2);
    EXPECT_EQ(bag.best->id, 3);
    EXPECT_EQ(base::json::Dump(engine::WriteRecord(bag)),
              R"({"items":[{"id":1,"name":"a"},{"id":2,"name":""}],"best":{"id":3,"name":""}})");

    // Reading goes on after a bad item, so both items are reported, each with its index. The
    // absent best is no error, even in strict mode.
    Bag broken;
    const auto errors = engine::ReadRecord(base::Json::parse(R"({"items": [{"id": "x"}, {"id": 2, "extra": 1}]})"), broken,
                                           engine::ReadMode::Strict);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].Text().find("items[0].id"), std::string::npos) << errors[0].Text();
    EXPECT_NE(errors[1].Text().find("items[1].extra"), std::string::npos) << errors[1].Text();

    // A copy gets records of its own: changing it leaves the original alone.
    Bag copy;
    const engine::Slot items = engine::MakeSlot(bag.items);
    // The destination comes first, then the source. Copying just the pointers would leave both
    // bags sharing each Loot, and the edits below would show up in the original.
    items.ops->copy(&copy.items, &bag.items);
    engine::MakeSlot(bag.best).ops->copy(&copy.best, &bag.best);
    ASSERT_EQ(copy.items.size(), 2u);
    ASSERT_TRUE(copy.items[0] && copy.best);
    EXPECT_NE(copy.items[0], bag.items[0]);
    EXPECT_NE(copy.best, bag.best);
    copy.items[0]->name = "changed";
    copy.best->id = 9;
    EXPECT_EQ(bag.items[0]->name, "a");
    EXPECT_EQ(bag.best->id, 3);
}

}  // namespace
