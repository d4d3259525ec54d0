#pragma once

#include <engine/content/Archive.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/content/ContentError.h>

#include <base/Json.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine::detail {

/// Receives the references a reader cannot settle alone: ids inside the file ("#id...") and
/// event bindings. Scene and template loading implement it.
class ReferenceHandler {
public:
    virtual ~ReferenceHandler() = default;
    /// A "#..." reference read into `slot` (an ObjectRef or ComponentRef); false (with an
    /// error recorded by the handler) when it cannot resolve.
    virtual void OnReference(const Slot& slot, std::string_view spec, const std::string& path) = 0;
    virtual void OnBinding(const Slot& eventSlot, const std::shared_ptr<EventBinding>& binding,
                           const std::string& path) = 0;
};

/// How "res:" references load: the asset of that kind under the path, or empty.
struct AssetLoader {
    std::function<Ref<SceneObject>(std::string_view path)> loadTemplate;
    std::function<Ref<RefCounted>(std::string_view path, std::type_index type)> loadAsset;
};

struct ReadContext {
    std::string file;
    ReadMode mode = ReadMode::Strict;
    ContentErrors* errors = nullptr;
    ReferenceHandler* references = nullptr;  // nullptr: "#..." references are errors
    const AssetLoader* assets = nullptr;     // nullptr: "res:" references are errors

    void Error(const std::string& path, std::string message) const;
    [[nodiscard]] bool Strict() const noexcept { return mode == ReadMode::Strict; }
};

/// Reads one value into a slot.
void ReadValue(const base::Json& json, const Slot& slot, const ReadContext& context, const std::string& path);
/// Reads a JSON object of fields through `serialize`; in strict mode a key no field declares
/// is an error.
void ReadFields(const base::Json& fields, const std::function<void(Archive&)>& serialize, const ReadContext& context,
                const std::string& path);

/// Prints references while writing.
using RefWriter = std::function<base::Json(const Slot& slot)>;

struct WriteOptions {
    bool enumNames = false;  // the member name when known, else the number
    RefWriter references;    // nullptr: object and component references are null
};

[[nodiscard]] base::Json WriteValue(const Slot& slot, const WriteOptions& options);
[[nodiscard]] base::Json WriteFields(const std::function<void(Archive&)>& serialize, const WriteOptions& options);

/// Collects the slots a Serialize declares, in order.
class SlotCollector final : public Archive {
public:
    struct Named {
        std::string_view name;
        Slot slot;
    };
    void Visit(std::string_view name, const Slot& slot) override { slots.push_back({name, slot}); }
    std::vector<Named> slots;
};

/// The shortest decimal that reads back as the same float, as a JSON number.
[[nodiscard]] base::Json FloatJson(double value, bool single);

/// "#id", "#id/Type", "#id/Type[2]", "#a:b:c/Type": the parts of a reference text.
struct RefSpec {
    std::vector<std::string> ids;  // the instance chain: "a:b" is {"a", "b"}
    std::string type;              // "" for an object reference
    std::size_t index = 0;         // which component of that type
};
[[nodiscard]] std::optional<RefSpec> ParseRefSpec(std::string_view text);

}  // namespace engine::detail
