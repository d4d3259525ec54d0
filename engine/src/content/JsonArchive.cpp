/*
 * Converts between JSON and typed fields. ReadFields and WriteFields run a type's serialize
 * callback against an archive, which receives each field as a name and a Slot giving its kind,
 * size and address. ReadValue and WriteValue then switch on the kind and recurse through lists and
 * records. References by id and event bindings are not resolved here but handed to the context's
 * reference handler, while assets and templates come from its loaders. Problems are reported with
 * the path of the field, such as "items[2].name", and strict mode refuses the looser conversions
 * that are otherwise accepted.
 */
#include "content/JsonArchive.h"

#include <engine/content/Records.h>

#include <base/Log.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

namespace engine {

// Joins the parts as "file: path: message" and leaves out the path when it is empty, as for a
// problem with the whole document.
std::string ContentError::Text() const {
    std::string text = file;
    if (!path.empty()) text += ": " + path;
    return text + ": " + message;
}

namespace detail {

// Without an error list the message is dropped, so a caller must not count on it being seen.
void ReadContext::Error(const std::string& path, std::string message) const {
    if (errors != nullptr) errors->push_back(ContentError{file, path, std::move(message)});
}

namespace {

std::string KindText(const base::Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a text";
    if (j.is_array()) return "a list";
    return "an object";
}

// Reports a value of the wrong kind: an error in strict mode, a logged warning otherwise. Callers
// must not have written to the field before this, because the warning promises that the default is
// kept.
void Mismatch(const ReadContext& c, const std::string& path, const char* expected, const base::Json& j) {
    const std::string message = std::string("expected ") + expected + ", found " + KindText(j);
    if (c.Strict()) {
        c.Error(path, message);
    } else {
        base::Log::Warning("engine.content", c.file + ": " + path + ": " + message + "; the default is kept");
    }
}

// Writes through the field's exact integer type, so no neighbouring bytes are touched. The cast
// does not check the range.
template <class I>
void StoreInt(void* field, std::int64_t v) {
    *static_cast<I*>(field) = static_cast<I>(v);
}

// Tells whether v fits an integer of size bytes. One unsigned byte takes 255 but not 256 or -1;
// with eight bytes only a negative value for an unsigned field is refused.
bool IntFits(std::int64_t v, std::uint8_t size, bool isSigned) {
    if (isSigned) {
        switch (size) {
            case 1: return v >= INT8_MIN && v <= INT8_MAX;
            case 2: return v >= INT16_MIN && v <= INT16_MAX;
            case 4: return v >= INT32_MIN && v <= INT32_MAX;
            default: return true;
        }
    }
    if (v < 0) return false;
    switch (size) {
        case 1: return v <= UINT8_MAX;
        case 2: return v <= UINT16_MAX;
        case 4: return v <= static_cast<std::int64_t>(UINT32_MAX);
        default: return true;
    }
}

// Call IntFits first: the narrowing is silent, and 300 stored in an unsigned byte would become 44.
void SetInt(const Slot& s, std::int64_t v) {
    switch (s.size) {
        case 1: s.isSigned ? StoreInt<std::int8_t>(s.field, v) : StoreInt<std::uint8_t>(s.field, v); break;
        case 2: s.isSigned ? StoreInt<std::int16_t>(s.field, v) : StoreInt<std::uint16_t>(s.field, v); break;
        case 4: s.isSigned ? StoreInt<std::int32_t>(s.field, v) : StoreInt<std::uint32_t>(s.field, v); break;
        default: s.isSigned ? StoreInt<std::int64_t>(s.field, v) : StoreInt<std::uint64_t>(s.field, v); break;
    }
}

// Widens by the field's signedness: a byte with all bits set reads as -1 when signed and 255 when
// unsigned. An unsigned eight-byte value above the int64 maximum would come out negative, so
// WriteValue handles unsigned eight-byte Int fields before calling this.
std::int64_t GetInt(const Slot& s) {
    switch (s.size) {
        case 1: return s.isSigned ? *static_cast<const std::int8_t*>(s.field) : *static_cast<const std::uint8_t*>(s.field);
        case 2: return s.isSigned ? *static_cast<const std::int16_t*>(s.field) : *static_cast<const std::uint16_t*>(s.field);
        case 4: return s.isSigned ? *static_cast<const std::int32_t*>(s.field) : *static_cast<const std::uint32_t*>(s.field);
        default:
            return s.isSigned ? *static_cast<const std::int64_t*>(s.field)
                              : static_cast<std::int64_t>(*static_cast<const std::uint64_t*>(s.field));
    }
}

// Strict mode takes JSON numbers only; otherwise AsDouble may convert other kinds. The result is
// not tested for being finite, which is left to the caller.
std::optional<double> Number(const base::Json& j, bool strict) {
    if (j.is_number()) return j.get<double>();
    if (!strict) return base::json::AsDouble(j);
    return std::nullopt;
}

// Reads [a, b, ...] or {"x": a, "y": b, ...} into n floats.
bool ReadFloats(const base::Json& j, float* out, std::size_t n, bool strict) {
    // The list form must have exactly n entries. The object form ignores extra keys and works for
    // up to four components, because there are only four names.
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    if (j.is_array()) {
        if (j.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            std::optional<double> v = Number(j[i], strict);
            // A failure here can leave earlier entries of out already written, so callers read
            // into a local buffer and copy on success.
            if (!v || !std::isfinite(*v)) return false;
            out[i] = static_cast<float>(*v);
        }
        return true;
    }
    if (j.is_object() && n <= 4) {
        for (std::size_t i = 0; i < n; ++i) {
            const base::Json* f = base::json::Find(j, names[i]);
            if (f == nullptr) return false;
            std::optional<double> v = Number(*f, strict);
            if (!v || !std::isfinite(*v)) return false;
            out[i] = static_cast<float>(*v);
        }
        return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts a list of three or four numbers, an object with r, g, b and optionally a, or a hex text.
// Like ReadFloats, it may have written part of out when it returns false.
bool ReadColor(const base::Json& j, float out[4], bool strict) {
    // Set first, so a colour given without alpha in any of the three forms is opaque.
    out[3] = 1.0f;
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) return ReadFloats(j, out, j.size(), strict);
    if (j.is_object()) {
        static constexpr const char* names[] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            const base::Json* f = base::json::Find(j, names[i]);
            if (f == nullptr) {
                // Only alpha may be missing; the 1 set above then stands.
                if (i == 3) break;
                return false;
            }
            std::optional<double> v = Number(*f, strict);
            if (!v) return false;
            out[i] = static_cast<float>(*v);
        }
        return true;
    }
    if (j.is_string()) {
        const std::string& t = j.get_ref<const std::string&>();
        // Seven characters are '#' and three hex pairs, nine are '#' and four pairs with alpha
        // last.
        if (t.size() != 7 && t.size() != 9) return false;
        if (t[0] != '#') return false;
        // Each step of two reads one pair after the '#'. For "#FF8000", i = 0 gives 255 / 255 = 1,
        // i = 2 gives 128 / 255, about 0.502, and i = 4 gives 0; at i = 6 the loop ends.
        for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
            const int hi = HexDigit(t[i + 1]);
            const int lo = HexDigit(t[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return true;
    }
    return false;
}

// Takes either a bare list of keys or an object holding it under "keys". Keys are appended as they
// are read, so after a false result the vector may be partly filled and must be discarded.
bool ReadCurve(const base::Json& j, std::vector<std::array<float, 4>>& keys, bool strict) {
    const base::Json* list = &j;
    if (j.is_object()) list = base::json::Find(j, "keys");
    if (list == nullptr || !list->is_array()) return false;
    for (const base::Json& k : *list) {
        // Tangents that are not given stay 0: [0.5, 1] becomes {0.5, 1, 0, 0}.
        std::array<float, 4> key{0, 0, 0, 0};
        if (k.is_array()) {
            // Three entries are refused, because tangents come as a pair in the list form.
            if (k.size() != 2 && k.size() != 4) return false;
            if (!ReadFloats(k, key.data(), k.size(), strict)) return false;
        } else if (k.is_object()) {
            static constexpr const char* names[] = {"time", "value", "inTangent", "outTangent"};
            for (int i = 0; i < 4; ++i) {
                const base::Json* f = base::json::Find(k, names[i]);
                if (f == nullptr) {
                    // Time and value are required, while either tangent can be left out on its
                    // own.
                    if (i < 2) return false;
                    continue;
                }
                // JSON has no number for infinity, so the text "inf" stands for it, in strict mode
                // too. This works in the object form only, since ReadFloats refuses values that
                // are not finite.
                std::optional<double> v = f->is_string() && f->get<std::string>() == "inf"
                                              ? std::optional<double>(std::numeric_limits<double>::infinity())
                                              : Number(*f, strict);
                if (!v) return false;
                key[static_cast<std::size_t>(i)] = static_cast<float>(*v);
            }
        } else {
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

// Packs a colour key as red, green, blue, time and an alpha key as alpha, time. An alpha inside a
// colour key's colour is read but dropped, because alpha has its own keys.
bool ReadGradient(const base::Json& j, std::vector<std::array<float, 4>>& colors, std::vector<std::array<float, 2>>& alphas,
                  int& mode, bool strict) {
    if (!j.is_object()) return false;
    for (const base::Json& k : base::json::GetArray(j, "colorKeys")) {
        float c[4];
        const base::Json* color = base::json::Find(k, "color");
        if (color == nullptr || !ReadColor(*color, c, strict)) return false;
        // A missing time turns into JSON null, which strict mode refuses like any other value that
        // is not a number.
        std::optional<double> t = Number(base::json::Find(k, "time") ? *base::json::Find(k, "time") : base::Json(), strict);
        if (!t) return false;
        colors.push_back({c[0], c[1], c[2], static_cast<float>(*t)});
    }
    for (const base::Json& k : base::json::GetArray(j, "alphaKeys")) {
        const base::Json* a = base::json::Find(k, "alpha");
        const base::Json* t = base::json::Find(k, "time");
        if (a == nullptr || t == nullptr) return false;
        std::optional<double> av = Number(*a, strict);
        std::optional<double> tv = Number(*t, strict);
        if (!av || !tv) return false;
        alphas.push_back({static_cast<float>(*av), static_cast<float>(*tv)});
    }
    mode = 0;
    // The mode can be a name or its number, 0 for "Blend" and 1 for "Fixed"; left out, it is 0.
    // WriteValue writes the name.
    if (const base::Json* m = base::json::Find(j, "mode")) {
        if (m->is_string() && m->get<std::string>() == "Blend") {
            mode = 0;
        } else if (m->is_string() && m->get<std::string>() == "Fixed") {
            mode = 1;
        } else if (m->is_number_integer() && (m->get<int>() == 0 || m->get<int>() == 1)) {
            mode = m->get<int>();
        } else {
            return false;
        }
    }
    for (const auto& [key, value] : j.items()) {
        (void)value;
        // An unknown key makes the whole gradient a mismatch; the key itself is not named in the
        // message.
        if (strict && key != "colorKeys" && key != "alphaKeys" && key != "mode") return false;
    }
    return true;
}

// Names must match exactly, including case, and an unknown one gives no value in either mode. A
// number is not compared with the entries, so the caller checks only that it fits the field.
std::optional<std::int64_t> EnumValue(const base::Json& j, const Slot& s) {
    if (j.is_string()) {
        const std::string& name = j.get_ref<const std::string&>();
        for (const EnumEntry& e : s.enumEntries) {
            if (e.name == name) return e.value;
        }
        return std::nullopt;
    }
    return base::json::AsInt64(j);
}

// Reads the declared fields by looking each one up in the JSON object, so the order of keys in the
// document does not matter. It keeps references to its constructor arguments, which must outlive
// it.
class FieldReader final : public Archive {
public:
    FieldReader(const base::Json& fields, const ReadContext& context, const std::string& path)
        : fields_(fields), context_(context), path_(path) {}
    void Visit(std::string_view name, const Slot& slot) override {
        const base::Json* value = base::json::Find(fields_, name);
        // A field that the JSON does not mention keeps the value it has.
        if (value == nullptr) return;
        // Noted before the value is read, so a key with a bad value is not reported as unknown as
        // well.
        seen_.emplace(name);
        ReadValue(*value, slot, context_, path_.empty() ? std::string(name) : path_ + "." + std::string(name));
    }
    // Has to run after the serialize callback has visited the fields; earlier, known keys would be
    // missing from seen_ and be reported.
    void CheckUnknown() const {
        if (!context_.Strict()) return;
        for (const auto& [key, value] : fields_.items()) {
            (void)value;
            if (seen_.find(key) == seen_.end()) {
                context_.Error(path_.empty() ? key : path_ + "." + key, "unknown field \"" + key + "\"");
            }
        }
    }

private:
    const base::Json& fields_;
    const ReadContext& context_;
    const std::string& path_;
    std::set<std::string, std::less<>> seen_;
};

// Checks one binding and passes it to the reference handler with its target still a text. An
// unknown key is reported without giving up the binding, while the other problems found here
// return before it is handed over.
void ReadBinding(const base::Json& j, const Slot& slot, const ReadContext& c, const std::string& path) {
    if (!j.is_object()) {
        c.Error(path, "a binding is an object with \"target\", \"type\" and \"method\"");
        return;
    }
    if (c.Strict()) {
        for (const auto& [key, value] : j.items()) {
            (void)value;
            if (key != "target" && key != "type" && key != "method" && key != "argument") {
                c.Error(path + "." + key, "unknown binding field \"" + key + "\"");
            }
        }
    }
    auto binding = std::make_shared<EventBinding>();
    binding->targetSpec = base::json::GetText(j, "target");
    binding->targetType = base::json::GetText(j, "type");
    binding->method = base::json::GetText(j, "method");
    // All three parts are tested before returning, so a single read reports every one that is
    // missing.
    if (binding->targetSpec.empty()) c.Error(path + ".target", "a binding needs a target (\"#id\")");
    if (binding->targetType.empty()) c.Error(path + ".type", "a binding needs the target's component type");
    if (binding->method.empty()) c.Error(path + ".method", "a binding needs a method name");
    if (binding->targetSpec.empty() || binding->targetType.empty() || binding->method.empty()) return;
    // The '#' may be left out: "12" and "#12" name the same target from here on.
    if (!binding->targetSpec.starts_with("#")) binding->targetSpec = "#" + binding->targetSpec;
    if (const base::Json* a = base::json::Find(j, "argument")) {
        if (a->is_string() && a->get<std::string>() == "none") {
            binding->argument = BindingArgument::None;
        } else if (a->is_string() && a->get<std::string>() == "passed") {
            binding->argument = BindingArgument::PassedOn;
            // Passing a value on needs an event that has one, and an event without a passed type
            // is refused.
            if (!slot.ops->passedType()) {
                c.Error(path + ".argument", "this event passes no value on");
                return;
            }
        } else if (a->is_object() && a->size() == 1 && a->contains("constant")) {
            binding->argument = BindingArgument::Constant;
            const base::Json& k = (*a)["constant"];
            // kept as the JSON kind for now; the scene loader converts it to the method's type
            if (k.is_boolean()) {
                binding->constant = k.get<bool>();
            } else if (k.is_number_integer()) {
                // Tested before the general number case, because an integer satisfies both: 3 is
                // kept as an int64, 3.5 as a double.
                binding->constant = k.get<std::int64_t>();
            } else if (k.is_number()) {
                binding->constant = k.get<double>();
            } else if (k.is_string()) {
                binding->constant = k.get<std::string>();
            } else {
                c.Error(path + ".argument.constant", "a constant is a boolean, a number or a text");
                return;
            }
        } else {
            c.Error(path + ".argument", "an argument is \"none\", \"passed\" or {\"constant\": value}");
            return;
        }
    }
    if (c.references == nullptr) {
        c.Error(path, "events can be bound only inside a scene or template file");
        return;
    }
    c.references->OnBinding(slot, binding, path);
}

// Reads null, which clears the field, an id text starting with '#', or a "res:" path. Ids go to
// the reference handler and paths to the loaders. For an asset field the "res:" prefix is
// optional; other references need it, so that a forgotten '#' is not taken for a path.
void ReadReference(const base::Json& j, const Slot& s, const ReadContext& c, const std::string& path) {
    if (j.is_null()) {
        // Which setters exist depends on the slot, so each is tested before it is called.
        if (s.ops->setRef) s.ops->setRef(s.field, nullptr);
        if (s.ops->setAsset) s.ops->setAsset(s.field, {});
        return;
    }
    if (!j.is_string()) {
        Mismatch(c, path, s.kind == ValueKind::AssetRef ? "an asset path (\"res:path\")" : "a reference (\"#id\")", j);
        return;
    }
    const std::string& text = j.get_ref<const std::string&>();
    if (text.starts_with("#")) {
        if (s.kind == ValueKind::AssetRef) {
            c.Error(path, "an asset is named by its path (\"res:path\"), not by an id");
            return;
        }
        if (c.references == nullptr) {
            c.Error(path, "references by id work only inside a scene or template file");
            return;
        }
        // The text is passed on unresolved, so setting the field is up to the handler.
        c.references->OnReference(s, text, path);
        return;
    }
    std::string_view assetPath = text;
    if (assetPath.starts_with("res:")) {
        assetPath.remove_prefix(4);
    } else if (s.kind != ValueKind::AssetRef) {
        c.Error(path, "a reference is \"#id\", \"#id/Type\" or \"res:path\" of a template");
        return;
    }
    if (c.assets == nullptr) {
        c.Error(path, "assets cannot be loaded here");
        return;
    }
    if (s.kind == ValueKind::AssetRef) {
        // A context without this loader ends in the same "no asset" error as a path that gives
        // nothing.
        Ref<RefCounted> asset = c.assets->loadAsset ? c.assets->loadAsset(assetPath, s.ops->refType) : Ref<RefCounted>();
        if (asset.IsNull()) {
            c.Error(path, "no asset \"" + std::string(assetPath) + "\" of type " + s.ops->refType.name());
            return;
        }
        // The slot has the last word on the type: a false result means that it refused the asset.
        if (!s.ops->setAsset(s.field, asset)) c.Error(path, "the asset \"" + std::string(assetPath) + "\" has another type");
        return;
    }
    Ref<SceneObject> root = c.assets->loadTemplate ? c.assets->loadTemplate(assetPath) : Ref<SceneObject>();
    if (root.IsNull()) {
        c.Error(path, "no template \"" + std::string(assetPath) + "\"");
        return;
    }
    // The field takes the very root the loader returned; no copy is made here.
    if (s.kind == ValueKind::ObjectRef) {
        s.ops->setRef(s.field, root.Get());
        return;
    }
    // setRef returns false for a component of the wrong type, so the first one in component order
    // that fits is taken.
    for (const Ref<Component>& component : root->Components()) {
        if (s.ops->setRef(s.field, component.Get())) return;
    }
    c.Error(path, "the template \"" + std::string(assetPath) + "\" has no component of the field's type");
}

}  // namespace

// Reads one value into the slot's field. Single values are converted completely before the field
// is written, so a bad one leaves it as it was. Lists and records are read in place, and one bad
// element does not stop the others.
void ReadValue(const base::Json& j, const Slot& s, const ReadContext& c, const std::string& path) {
    const bool strict = c.Strict();
    switch (s.kind) {
        case ValueKind::Bool: {
            // Outside strict mode 0 and 1 count as booleans too, and a text goes through GetBool
            // with the field's present value as fallback.
            if (j.is_boolean()) {
                *static_cast<bool*>(s.field) = j.get<bool>();
            } else if (!strict && j.is_number_integer() && (j.get<std::int64_t>() == 0 || j.get<std::int64_t>() == 1)) {
                *static_cast<bool*>(s.field) = j.get<std::int64_t>() == 1;
            } else if (!strict && j.is_string()) {
                *static_cast<bool*>(s.field) = base::json::GetBool(base::Json{{"v", j}}, "v", *static_cast<bool*>(s.field));
            } else {
                Mismatch(c, path, "a boolean", j);
            }
            return;
        }
        case ValueKind::Int: {
            std::optional<std::int64_t> v;
            // In strict mode a text such as "5" never reaches the conversion and is reported as a
            // mismatch.
            if (j.is_number() || !strict) v = base::json::AsInt64(j);
            if (!v) {
                Mismatch(c, path, "a whole number", j);
            } else if (!IntFits(*v, s.size, s.isSigned)) {
                // Reported as an error in both modes, unlike a mismatch, and the field is not
                // written, so nothing is cut down to fit.
                c.Error(path, "the number " + std::to_string(*v) + " is out of range for this field");
            } else {
                SetInt(s, *v);
            }
            return;
        }
        case ValueKind::Float: {
            std::optional<double> v = Number(j, strict);
            if (!v || !std::isfinite(*v)) {
                Mismatch(c, path, "a number", j);
            } else if (s.size == sizeof(float)) {
                *static_cast<float*>(s.field) = static_cast<float>(*v);
            } else {
                *static_cast<double*>(s.field) = *v;
            }
            return;
        }
        case ValueKind::Text: {
            if (j.is_string()) {
                *static_cast<std::string*>(s.field) = j.get<std::string>();
            } else if (!strict && (j.is_number() || j.is_boolean())) {
                *static_cast<std::string*>(s.field) = base::json::ValueText(j);
            } else {
                Mismatch(c, path, "a text", j);
            }
            return;
        }
        case ValueKind::Enum: {
            std::optional<std::int64_t> v = EnumValue(j, s);
            if (!v) {
                if (j.is_string()) {
                    c.Error(path, "\"" + j.get<std::string>() + "\" names no member of this enum");
                } else {
                    Mismatch(c, path, "an enum member's name or number", j);
                }
                return;
            }
            if (!IntFits(*v, s.size, s.isSigned)) {
                c.Error(path, "the number " + std::to_string(*v) + " is out of range for this enum");
                return;
            }
            SetInt(s, *v);
            return;
        }
        case ValueKind::Vector: {
            // For a vector, size counts components and not bytes, so four floats are enough for
            // each form.
            float v[4];
            if (!ReadFloats(j, v, s.size, strict)) {
                Mismatch(c, path, s.size == 2 ? "[x, y]" : (s.size == 3 ? "[x, y, z]" : "[x, y, z, w]"), j);
                return;
            }
            // Three components copy 12 bytes.
            std::memcpy(s.field, v, sizeof(float) * s.size);
            return;
        }
        case ValueKind::Quaternion: {
            float v[4];
            // A list of three numbers means Euler angles in degrees, and four values mean a
            // quaternion. An object is accepted only as a quaternion, with all of x, y, z and w.
            if (j.is_array() && j.size() == 3 && ReadFloats(j, v, 3, strict)) {
                // Euler degrees applied z, then x, then y, as Transform does
                const glm::vec3 r = glm::radians(glm::vec3(v[0], v[1], v[2]));
                // The rightmost factor acts first, so the order of the product matters. [0, 90, 0]
                // gives x = 0, y = 0.707, z = 0, w = 0.707.
                const glm::quat q = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                                    glm::angleAxis(r.z, glm::vec3(0, 0, 1));
                *static_cast<glm::quat*>(s.field) = q;
            } else if (ReadFloats(j, v, 4, strict)) {
                // The glm constructor takes w first, while content has it last. A length other
                // than one is then divided out, so [0, 0, 0, 2] becomes [0, 0, 0, 1]; a zero
                // quaternion is kept, which avoids dividing by zero.
                const glm::quat q(v[3], v[0], v[1], v[2]);
                // a unit quaternion is kept exactly, so values read back as written
                const float length = glm::length(q);
                *static_cast<glm::quat*>(s.field) = std::fabs(length - 1.0f) < 1e-5f || length == 0.0f ? q : q / length;
            } else {
                Mismatch(c, path, "Euler degrees [x, y, z] or a quaternion [x, y, z, w]", j);
            }
            return;
        }
        case ValueKind::Color: {
            float v[4];
            if (!ReadColor(j, v, strict)) {
                Mismatch(c, path, "a colour [r, g, b(, a)] or \"#RRGGBB(AA)\"", j);
                return;
            }
            s.ops->setColor(s.field, v);
            return;
        }
        case ValueKind::Curve: {
            std::vector<std::array<float, 4>> keys;
            if (!ReadCurve(j, keys, strict)) {
                Mismatch(c, path, "a curve {\"keys\": [[time, value(, inTangent, outTangent)], ...]}", j);
                return;
            }
            s.ops->setCurve(s.field, keys);
            return;
        }
        case ValueKind::Gradient: {
            std::vector<std::array<float, 4>> colors;
            std::vector<std::array<float, 2>> alphas;
            int mode = 0;
            if (!ReadGradient(j, colors, alphas, mode, strict)) {
                Mismatch(c, path, "a gradient {\"colorKeys\": [...], \"alphaKeys\": [...], \"mode\"}", j);
                return;
            }
            s.ops->setGradient(s.field, colors, alphas, mode);
            return;
        }
        case ValueKind::List: {
            if (!j.is_array()) {
                Mismatch(c, path, "a list", j);
                return;
            }
            // The list takes the length of the JSON list before its elements are read, so an
            // element that fails keeps what the resize left there.
            s.ops->listResize(s.field, j.size());
            for (std::size_t i = 0; i < j.size(); ++i) {
                ReadValue(j[i], s.ops->listElement(s.field, i), c, path + "[" + std::to_string(i) + "]");
            }
            return;
        }
        case ValueKind::Record: {
            if (!j.is_object()) {
                Mismatch(c, path, "an object of fields", j);
                return;
            }
            // A nested record gets its own reader, so unknown keys are checked at each level and
            // paths grow with dots, as in "bones[0].path".
            ReadFields(j, [&s](Archive& a) { s.ops->serialize(s.field, a); }, c, path);
            return;
        }
        case ValueKind::ObjectRef:
        case ValueKind::ComponentRef:
        case ValueKind::AssetRef: ReadReference(j, s, c, path); return;
        case ValueKind::Event: {
            if (!j.is_array()) {
                Mismatch(c, path, "a list of bindings", j);
                return;
            }
            // Bindings are handled one by one, so a faulty one is reported and the rest still go
            // through.
            for (std::size_t i = 0; i < j.size(); ++i) ReadBinding(j[i], s, c, path + "[" + std::to_string(i) + "]");
            return;
        }
    }
}

// Entry point for reading an object, used again for every nested record. Something other than an
// object is an error in both modes, and the callback is then not run, so all fields keep their
// values.
void ReadFields(const base::Json& fields, const std::function<void(Archive&)>& serialize, const ReadContext& context,
                const std::string& path) {
    if (!fields.is_object()) {
        context.Error(path, "expected an object of fields, found " + KindText(fields));
        return;
    }
    FieldReader reader(fields, context, path);
    serialize(reader);
    reader.CheckUnknown();
}

// Gives a number that reads back to the same value with as few digits as possible. With single
// set, 0.1f is written as 0.1 and not as its longer double form. Infinity and NaN have no JSON
// number and become null.
base::Json FloatJson(double value, bool single) {
    if (!std::isfinite(value)) return nullptr;
    if (!single) return base::Json::parse(base::json::NumberText(value));
    const float f = static_cast<float>(value);
    char buffer[32];
    // Tries one digit, then two, until the text parses back to the same float. Nine significant
    // digits are enough for any float, so the last try succeeds.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buffer, nullptr) == f) break;
    }
    const double shortest = std::strtod(buffer, nullptr);
    // Whole numbers are written without a fraction, 2 and not 2.0. The limit is 2 to the power 53,
    // well within the int64 range of the cast.
    if (shortest == std::floor(shortest) && std::fabs(shortest) < 9.007199254740992e15) {
        return static_cast<std::int64_t>(shortest);
    }
    return shortest;
}

// The counterpart of ReadValue, writing forms that it accepts for ordinary values. References and
// events depend on the callback in the options and become null without one.
base::Json WriteValue(const Slot& s, const WriteOptions& o) {
    switch (s.kind) {
        case ValueKind::Bool: return *static_cast<const bool*>(s.field);
        case ValueKind::Int:
            // Written as unsigned directly, because GetInt would turn values above the int64
            // maximum negative.
            if (!s.isSigned && s.size == 8) return *static_cast<const std::uint64_t*>(s.field);
            return GetInt(s);
        case ValueKind::Float:
            return s.size == sizeof(float) ? FloatJson(*static_cast<const float*>(s.field), true)
                                           : FloatJson(*static_cast<const double*>(s.field), false);
        case ValueKind::Text: return *static_cast<const std::string*>(s.field);
        case ValueKind::Enum: {
            const std::int64_t v = GetInt(s);
            // A value without a matching entry falls through to the plain number, which EnumValue
            // can read as well.
            if (o.enumNames) {
                for (const EnumEntry& e : s.enumEntries) {
                    if (e.value == v) return std::string(e.name);
                }
            }
            return v;
        }
        case ValueKind::Vector: {
            base::Json a = base::Json::array();
            const float* f = static_cast<const float*>(s.field);
            for (int i = 0; i < s.size; ++i) a.push_back(FloatJson(f[i], true));
            return a;
        }
        case ValueKind::Quaternion: {
            const glm::quat& q = *static_cast<const glm::quat*>(s.field);
            // Order x, y, z, w, with four entries, so reading does not take it for Euler angles.
            return base::Json::array({FloatJson(q.x, true), FloatJson(q.y, true), FloatJson(q.z, true), FloatJson(q.w, true)});
        }
        case ValueKind::Color: {
            float c[4];
            s.ops->getColor(s.field, c);
            return base::Json::array({FloatJson(c[0], true), FloatJson(c[1], true), FloatJson(c[2], true), FloatJson(c[3], true)});
        }
        case ValueKind::Curve: {
            base::Json keys = base::Json::array();
            for (const auto& k : s.ops->getCurve(s.field)) {
                keys.push_back(base::Json::array({FloatJson(k[0], true), FloatJson(k[1], true), FloatJson(k[2], true),
                                                  FloatJson(k[3], true)}));
            }
            return base::Json{{"keys", keys}};
        }
        case ValueKind::Gradient: {
            std::vector<std::array<float, 4>> colors;
            std::vector<std::array<float, 2>> alphas;
            int mode = 0;
            s.ops->getGradient(s.field, colors, alphas, mode);
            base::Json ck = base::Json::array();
            for (const auto& k : colors) {
                ck.push_back({{"color", base::Json::array({FloatJson(k[0], true), FloatJson(k[1], true), FloatJson(k[2], true)})},
                              {"time", FloatJson(k[3], true)}});
            }
            base::Json ak = base::Json::array();
            for (const auto& k : alphas) ak.push_back({{"alpha", FloatJson(k[0], true)}, {"time", FloatJson(k[1], true)}});
            return base::Json{{"colorKeys", ck}, {"alphaKeys", ak}, {"mode", mode == 1 ? "Fixed" : "Blend"}};
        }
        case ValueKind::List: {
            base::Json a = base::Json::array();
            const std::size_t n = s.ops->listSize(s.field);
            // The options are passed down, so enum names and the reference callback also apply
            // inside lists and records.
            for (std::size_t i = 0; i < n; ++i) a.push_back(WriteValue(s.ops->listElement(s.field, i), o));
            return a;
        }
        case ValueKind::Record: return WriteFields([&s](Archive& a) { s.ops->serialize(s.field, a); }, o);
        case ValueKind::ObjectRef:
        case ValueKind::ComponentRef:
        case ValueKind::Event: return o.references ? o.references(s) : base::Json();
        case ValueKind::AssetRef: {
            Ref<RefCounted> asset = s.ops->getAsset(s.field);
            if (asset.IsNull()) return nullptr;
            // The "res:" prefix is what ReadReference strips again. An object that is not an Asset
            // has no path to write and becomes null.
            if (const Asset* a = dynamic_cast<const Asset*>(asset.Get())) return "res:" + a->Path();
            return nullptr;
        }
    }
    return nullptr;
}

namespace {
// Collects visited fields into one JSON object; a name visited twice keeps the later value. It
// holds a reference to the options, which must outlive it.
class FieldWriter final : public Archive {
public:
    explicit FieldWriter(const WriteOptions& options) : options_(options) {}
    void Visit(std::string_view name, const Slot& slot) override { out[std::string(name)] = WriteValue(slot, options_); }
    base::Json out = base::Json::object();

private:
    const WriteOptions& options_;
};
}  // namespace

base::Json WriteFields(const std::function<void(Archive&)>& serialize, const WriteOptions& options) {
    FieldWriter writer(options);
    serialize(writer);
    // A member is not moved implicitly on return, so without std::move the whole JSON tree would
    // be copied.
    return std::move(writer.out);
}

// Splits a reference text into ids, type and index: "#a:b/Light[2]" gives the ids "a" and "b",
// type "Light" and index 2. Type and index are optional. Empty parts are refused, so "#", "#a:",
// "#a/" and "#a/[1]" all give nothing.
std::optional<RefSpec> ParseRefSpec(std::string_view text) {
    if (!text.starts_with("#")) return std::nullopt;
    text.remove_prefix(1);
    RefSpec spec;
    const std::size_t slash = text.find('/');
    // Without a slash, find returns npos and substr takes the whole rest as ids.
    std::string_view ids = text.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view type = text.substr(slash + 1);
        if (type.empty()) return std::nullopt;
        if (type.back() == ']') {
            const std::size_t open = type.find('[');
            if (open == std::string_view::npos) return std::nullopt;
            // The text between the brackets: "Light[2]" has 8 characters with '[' at 5, which
            // leaves 8 - 5 - 2 = 1 character.
            std::string_view number = type.substr(open + 1, type.size() - open - 2);
            std::size_t index = 0;
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
            // The digits must fill the brackets completely, so "[]", "[2x]" and a number too large
            // for size_t are refused.
            if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
            spec.index = index;
            type = type.substr(0, open);
        }
        if (type.empty() || type.find('/') != std::string_view::npos) return std::nullopt;
        spec.type = std::string(type);
    }
    // Takes one id per round up to the next colon and keeps them in written order. The empty test
    // comes before the end test, so a trailing colon is caught.
    while (true) {
        const std::size_t colon = ids.find(':');
        std::string_view id = ids.substr(0, colon);
        if (id.empty()) return std::nullopt;
        spec.ids.emplace_back(id);
        if (colon == std::string_view::npos) break;
        ids.remove_prefix(colon + 1);
    }
    return spec;
}

}  // namespace detail
}  // namespace engine
