#pragma once

#include <game/core/EnumNames.h>
#include <game/core/LevelScript/WorldRecords.h>

#include <base/Json.h>
#include <engine/render/Color.h>
#include <engine/core/Random.h>
#include <engine/core/Ref.h>
#include <engine/render/Texture.h>
#include <engine/anim/Tween.h>
#include <engine/fwd.h>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <span>

namespace ui {
class Graphic;
class Rect;
class Slider;
}  // namespace ui

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

/// Shared helpers of the game: the "Data" envelope of web and socket messages, Base64 forms
/// of JSON, and text helpers. Stateless; main loop only (the envelope reads the current
/// server's switch and the app-wide cipher of this client thread).
class ExtentionMethods final {
public:
    ExtentionMethods() = delete;

    /// The envelope of a web request body: "Data" is the cipher text of the payload's JSON
    /// text when the current server is encrypted, else that JSON text as a string.
    [[nodiscard]] static base::Json EncryptAPISendJson(const base::Json& payload);
    /// The envelope of a socket emit: the cipher text as above, else the payload nested.
    [[nodiscard]] static base::Json EncryptEventSendJson(const base::Json& payload);
    /// The content of a web reply. No "Data": logs "Data Not Found " + the reply's JSON and
    /// answers the reply itself. Plain server: "Data" unchanged. Encrypted: the JSON of the
    /// decrypted text; a text that does not decrypt (logged) or is not JSON answers null.
    [[nodiscard]] static base::Json DecryptAPIResponceJson(const base::Json& reply);
    /// The same for a socket acknowledgement item or push; the missing field logs "Data Not Found".
    [[nodiscard]] static base::Json DecryptEventResponceJson(const base::Json& reply);

    /// Base64 of the UTF-8 bytes of the value's compact JSON text.
    [[nodiscard]] static std::string JsonObjectToBase64(const base::Json& value);
    /// The JSON parsed from Base64 of JSON text; null (logged) when it is not Base64.
    [[nodiscard]] static base::Json Base64ToJsonObject(std::string_view base64);

    /// Amounts in lakh and crore: "99,999", "2.5 L", "3 L", "1.2 Cr".
    [[nodiscard]] static std::string ToShortAmount(std::int64_t amount);
    /// "1d 1h 1m 1s": each part a plain integer; every part but the seconds ends in a blank.
    [[nodiscard]] static std::string TimeString(std::int64_t sec, bool isSecondsInclude);
    [[nodiscard]] static std::string TimeString(double sec, bool isSecondsInclude);
    /// Minutes and seconds as "mm:ss"; hours are dropped.
    [[nodiscard]] static std::string TimeOnlyString(double t, bool ignoreNagetive);
    /// How long ago `time` was, from the clock's now ("about 3 hours ago").
    [[nodiscard]] static std::string TimeAgo(std::chrono::system_clock::time_point time);
    /// As above from a given now.
    [[nodiscard]] static std::string TimeAgo(std::chrono::system_clock::time_point time,
                                             std::chrono::system_clock::time_point now);
    /// Greedy word wrap at single blanks; every line keeps the blank after its last word.
    /// Widths count characters (code points), not bytes.
    [[nodiscard]] static std::string WrapText(std::string_view sentence, int columnWidth);
    /// The text with its first character upper-cased (ASCII letters only).
    [[nodiscard]] static std::string ToFirstUpper(std::string_view s);
    /// Upper-case words with an enlarged first letter: "<size=150%>H</size>ELLO".
    [[nodiscard]] static std::string ToTitleCase(std::string_view text, int sizePercent);
    /// The English ordinal suffix only: "st", "nd", "rd" or "th".
    [[nodiscard]] static std::string ToOrdinal(std::int64_t value);
    /// The text before the first white space.
    [[nodiscard]] static std::string getShortName(std::string_view name);
    /// True when every character is of [A-Za-z0-9 .,-=+(){}[]\] (",-=" is the range from the
    /// comma to the equals sign); true for the empty text.
    [[nodiscard]] static bool IsEnglish(std::string_view text);
    [[nodiscard]] static std::string GetEnglish(std::string_view text);
    /// Whether the whole text is an e-mail address (word characters are ASCII). Texts longer
    /// than an address can be (254) are refused without running the pattern.
    [[nodiscard]] static bool IsValidEmail(std::string_view email);
    [[nodiscard]] static bool IsNullOrEmpty(std::string_view text) noexcept { return text.empty(); }
    /// "0" + every digit of the text and its first point, read as a float: "1.10.3" is 1.103.
    /// 0 when that does not read (logged "Convert To Num Failed : " + text).
    [[nodiscard]] static float ConvertToNum(std::string_view text);

    // ---- Lists ------------------------------------------------------------------------------
    /// The element at `index` clamped to the list; the empty value of T for an empty list.
    template <typename T>
    [[nodiscard]] static T GetClamp(const std::vector<T>& list, int index);
    /// The index narrowed to its low 32 bits first.
    template <typename T>
    [[nodiscard]] static T GetClamp(const std::vector<T>& list, std::int64_t index) {
        return GetClamp(list, static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(index))));
    }
    /// A uniformly random element (this thread's shared generator); empty value when empty.
    template <typename T>
    [[nodiscard]] static T GetRandom(const std::vector<T>& list);
    /// The same from a new generator seeded with `seed`: one seed, one pick on every device.
    template <typename T>
    [[nodiscard]] static T GetRandom(const std::vector<T>& list, std::uint64_t seed);
    /// -1 for an empty list, else a uniformly random index.
    template <typename T>
    [[nodiscard]] static int GetRandomIndex(const std::vector<T>& list);
    template <typename T>
    [[nodiscard]] static int GetRandomIndex(const std::vector<T>& list, std::uint64_t seed);
    /// A uniformly random element among those `accept` takes; the empty value when none does.
    template <typename T, typename Predicate>
    [[nodiscard]] static T GetRandomWithFilter(const std::vector<T>& list, Predicate accept);
    /// In place: element i swapped with a random one of i .. count - 1, for i upwards.
    template <typename T>
    static void Shuffle(std::vector<T>& list);
    template <typename T>
    static void Shuffle(std::vector<T>& list, std::uint64_t seed);
    /// A weighted pick: each option with probability priority / sum of priorities (options
    /// of priority 0 or less never); none when no option has weight.
    [[nodiscard]] static std::optional<CollectableItemCollectionInfo> GetRandomWithPriority(
        const std::vector<CollectableItemCollectionInfo>& list);
    [[nodiscard]] static std::optional<CollectableItemCollectionInfo> GetRandomWithPriority(
        const std::vector<CollectableItemCollectionInfo>& list, engine::Random& random);

    // ---- Enumerations in JSON -----------------------------------------------------------------
    /// The member a JSON value names by name or number (a string's text, a number's digits);
    /// nullopt (logged) when it names none.
    template <NamedEnum E>
    [[nodiscard]] static std::optional<E> ToEnum(const base::Json& value);
    template <NamedEnum E>
    [[nodiscard]] static E ToEnum(const base::Json& value, E fallback) {
        return EnumFromText<E>(base::json::ValueText(value)).value_or(fallback);
    }
    /// Adds `key` as a number: an enumeration member's number.
    template <NamedEnum E>
    static void AddEnum(base::Json& object, std::string_view key, E value) {
        object[std::string(key)] = static_cast<std::int32_t>(value);
    }
    /// A text holding a decimal number is parsed; anything else adds 0 (logged).
    static void AddEnum(base::Json& object, std::string_view key, std::string_view number);

    // ---- Score orders of team matches ---------------------------------------------------------
    /// More "EnemyKill" first; on a tie fewer "DeathCount" first. Negative: a before b.
    [[nodiscard]] static int ComparisonDeathMatchData(const base::Json& a, const base::Json& b);
    /// More minerals first ("MineralPointIds" length, else "Extra"."MineralPointCount"), then
    /// as ComparisonDeathMatchData.
    [[nodiscard]] static int ComparisonMineralHuntData(const base::Json& a, const base::Json& b);

    // ---- Scene ------------------------------------------------------------------------------
    /// Destroys every child object of `transform`, last child first, at the end of the frame;
    /// nothing for none or a transform without children.
    static void DestroyAllChild(const engine::Transform* transform);
    /// The same, destroying each child at once.
    static void DestroyImidateAllChild(const engine::Transform* transform);

    // ---- UI ---------------------------------------------------------------------------------
    // The tween helpers start their tween at once (it first moves at the next frame) and
    // answer its id, for engine::Tweens::Scheduler().Cancel.

    /// Sets the alpha of the object's UI graphic, or with `withChildren` of every active
    /// graphic of the object and its children, keeping their colours.
    static void SetUIAlpha(const engine::Ref<engine::SceneObject>& object, float alpha, bool withChildren);
    /// Fades to `alpha` over `duration`: with children every active graphic from its own
    /// start alpha; else the object's graphic. None when there is no graphic.
    static std::optional<engine::TweenId> UIAlphaTween(const engine::Ref<engine::SceneObject>& object, float alpha,
                                                       float duration, bool withChildren);
    /// Tweens the object's graphic to `color`; none without a graphic.
    static std::optional<engine::TweenId> UIColorTween(const engine::Ref<engine::SceneObject>& object,
                                                       engine::Color color, float duration);
    /// Tweens the slider's value from its current value to `value`.
    static engine::TweenId SetValueWithAnim(const engine::Ref<ui::Slider>& slider, float value, float duration);
    /// The rectangle on the screen: x, y of its top left corner (y counted from the top of the
    /// screen), width and height, all with the element's world scale.
    [[nodiscard]] static glm::vec4 getWorldRect(const engine::Ref<ui::Rect>& rect);

    // ---- Textures -----------------------------------------------------------------------------
    /// A new texture holding the largest centred square of `texture`.
    [[nodiscard]] static std::shared_ptr<engine::Texture> CropCenterSqure(const engine::Texture& texture);
    /// A sprite over the whole texture, pivot at the centre; none for no texture.
    [[nodiscard]] static std::optional<engine::Sprite> ToSprite(std::shared_ptr<engine::Texture> texture);
    /// Composites later layers over earlier ones into the first layer and answers it. Layers
    /// of another size than the first are skipped (logged); none for no layers.
    static std::shared_ptr<engine::Texture> AlphaBlend(std::span<const std::shared_ptr<engine::Texture>> layers);

    // ---- Geometry ---------------------------------------------------------------------------
    /// `count` points of a quadratic arc from `start` to `end`, bowed sideways (across the
    /// forward axis) by `height`; the first point is the start, the last the end. A count
    /// below 2 is raised to 2.
    [[nodiscard]] static std::vector<glm::vec3> GetArcPath(glm::vec3 start, glm::vec3 end, float height, int count);
    /// The nearest point of the navigation mesh's walkable area (area 0, mask 1) within
    /// `maxDistance` of `position`; with none (or no mesh), logs so and answers `position`.
    [[nodiscard]] static glm::vec3 GetNearestPointOnNavMesh(glm::vec3 position, float maxDistance);

private:
    static void LogNoMember(std::string_view text);
};

template <typename T>
T ExtentionMethods::GetClamp(const std::vector<T>& list, int index) {
    if (list.empty()) return T{};
    const int last = static_cast<int>(list.size()) - 1;
    return list[static_cast<std::size_t>(index < 0 ? 0 : (index > last ? last : index))];
}

template <typename T>
T ExtentionMethods::GetRandom(const std::vector<T>& list) {
    const int index = GetRandomIndex(list);
    return index < 0 ? T{} : list[static_cast<std::size_t>(index)];
}

template <typename T>
T ExtentionMethods::GetRandom(const std::vector<T>& list, std::uint64_t seed) {
    const int index = GetRandomIndex(list, seed);
    return index < 0 ? T{} : list[static_cast<std::size_t>(index)];
}

template <typename T>
int ExtentionMethods::GetRandomIndex(const std::vector<T>& list) {
    if (list.empty()) return -1;
    return engine::Random::Shared().Range(0, static_cast<int>(list.size()));
}

template <typename T>
int ExtentionMethods::GetRandomIndex(const std::vector<T>& list, std::uint64_t seed) {
    if (list.empty()) return -1;
    engine::Random random(seed);
    return random.Range(0, static_cast<int>(list.size()));
}

template <typename T, typename Predicate>
T ExtentionMethods::GetRandomWithFilter(const std::vector<T>& list, Predicate accept) {
    std::vector<std::size_t> accepted;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (accept(list[i])) accepted.push_back(i);
    }
    if (accepted.empty()) return T{};
    return list[accepted[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(accepted.size())))]];
}

template <typename T>
void ExtentionMethods::Shuffle(std::vector<T>& list) {
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(engine::Random::Shared().Range(i, count))]);
    }
}

template <typename T>
void ExtentionMethods::Shuffle(std::vector<T>& list, std::uint64_t seed) {
    engine::Random random(seed);
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(random.Range(i, count))]);
    }
}

template <NamedEnum E>
std::optional<E> ExtentionMethods::ToEnum(const base::Json& value) {
    const std::string text = base::json::ValueText(value);
    std::optional<E> member = EnumFromText<E>(text);
    if (!member) LogNoMember(text);
    return member;
}

/// Another player's text (a name) inside rich text: shown as typed, never read as tags.
[[nodiscard]] std::string PlainRichText(const std::string& text);

}  // namespace game
