// Reading animator controllers from content JSON, strictly: every field is checked, unknown
// ones are refused, and the first error names its JSON path.
#include <engine/anim/Animator.h>

#include <nlohmann/json.hpp>

#include <glm/gtc/quaternion.hpp>

#include <initializer_list>
#include <set>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Carries the error state for one parse. A failed check reports through Fail and returns false or
// null, and the callers pass that straight up. A getter leaves its output untouched when an
// optional field is absent, so whatever default the caller put there stands.
class Reader {
public:
    explicit Reader(std::string* error) : error_(error) {}

    // Keeps only the first message, since later failures may just follow from it. Returning false
    // lets a caller write "return r.Fail(...)" in any bool function.
    bool Fail(const std::string& path, const std::string& what) {
        if (error_ && ok_) *error_ = path + ": " + what;
        ok_ = false;
        return false;
    }
    // Array returns null for both an absent field and a wrong type, and this is how callers tell
    // the two apart.
    [[nodiscard]] bool Ok() const { return ok_; }

    // Run this before reading any field of j. It proves that j is an object, and it refuses
    // misspelt keys, which the getters would otherwise take as absent and replace with a default.
    bool Object(const Json& j, const std::string& path, std::initializer_list<std::string_view> allowed) {
        if (!j.is_object()) return Fail(path, "expected an object");
        for (const auto& item : j.items()) {
            bool known = false;
            for (std::string_view a : allowed) known = known || item.key() == a;
            if (!known) return Fail(path + "." + item.key(), "unknown field");
        }
        return true;
    }

    // An absent key is an error only when required is set. An empty string passes, so a caller
    // that needs text must check for it, as ReadBehaviours does for "type".
    bool String(const Json& j, const std::string& path, std::string_view key, std::string& out, bool required) {
        auto it = j.find(key);
        if (it == j.end()) return required ? Fail(path + "." + std::string(key), "missing") : true;
        if (!it->is_string()) return Fail(path + "." + std::string(key), "expected a string");
        out = it->get<std::string>();
        return true;
    }

    bool Number(const Json& j, const std::string& path, std::string_view key, float& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        // Whole numbers count too, so both 1 and 1.0 are accepted for a float.
        if (!it->is_number()) return Fail(path + "." + std::string(key), "expected a number");
        out = it->get<float>();
        return true;
    }

    bool Integer(const Json& j, const std::string& path, std::string_view key, int& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        // The test is on how the number was written: 2 passes, while 2.0 is stored as a
        // floating-point value and refused.
        if (!it->is_number_integer()) return Fail(path + "." + std::string(key), "expected an integer");
        out = it->get<int>();
        return true;
    }

    bool Bool(const Json& j, const std::string& path, std::string_view key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_boolean()) return Fail(path + "." + std::string(key), "expected true or false");
        out = it->get<bool>();
        return true;
    }

    // Null means absent or failed, so check Ok() before treating it as an empty list. The pointer
    // refers into j and is valid only while the parsed document lives.
    const Json* Array(const Json& j, const std::string& path, std::string_view key) {
        auto it = j.find(key);
        if (it == j.end()) return nullptr;
        if (!it->is_array()) {
            Fail(path + "." + std::string(key), "expected an array");
            return nullptr;
        }
        return &*it;
    }

private:
    // Not owned and may be null, in which case failures are still tracked but no text is written.
    std::string* error_;
    // Goes from true to false once and is not reset, so one Ok() check covers everything read
    // before it.
    bool ok_ = true;
};

// Matching is exact, including case. An empty result leaves the error to the caller, which knows
// the JSON path.
std::optional<AnimatorParameterType> ParameterType(std::string_view text) {
    if (text == "Float") return AnimatorParameterType::Float;
    if (text == "Int") return AnimatorParameterType::Int;
    if (text == "Bool") return AnimatorParameterType::Bool;
    if (text == "Trigger") return AnimatorParameterType::Trigger;
    return std::nullopt;
}

std::optional<AnimatorConditionMode> ConditionMode(std::string_view text) {
    if (text == "If") return AnimatorConditionMode::If;
    if (text == "IfNot") return AnimatorConditionMode::IfNot;
    if (text == "Greater") return AnimatorConditionMode::Greater;
    if (text == "Less") return AnimatorConditionMode::Less;
    if (text == "Equals") return AnimatorConditionMode::Equals;
    if (text == "NotEqual") return AnimatorConditionMode::NotEqual;
    return std::nullopt;
}

// Serves both a state's "transitions" and a layer's "anyState"; key picks the field and also names
// it in error paths. Names are stored unchecked here, because a destination may be a state that
// has not been read yet. CheckReferences resolves them later.
bool ReadTransitions(Reader& r, const Json& owner, const std::string& path, std::string_view key,
                     std::vector<AnimatorTransition>& out) {
    const Json* list = r.Array(owner, path, key);
    // An absent list is fine and leaves out empty; a value of the wrong type has already failed,
    // so Ok() gives the right answer for both.
    if (!list) return r.Ok();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string p = path + "." + std::string(key) + "[" + std::to_string(i) + "]";
        if (!r.Object(j, p, {"to", "conditions", "hasExitTime", "exitTime", "fixedDuration", "duration", "offset", "interruption"}))
            return false;
        AnimatorTransition t;
        // Used when the field is absent, so the chain below handles a default and a written value
        // alike.
        std::string interruption = "None";
        if (!r.String(j, p, "to", t.destination, true) || !r.Bool(j, p, "hasExitTime", t.hasExitTime) ||
            !r.Number(j, p, "exitTime", t.exitTime) || !r.Bool(j, p, "fixedDuration", t.fixedDuration) ||
            !r.Number(j, p, "duration", t.duration) || !r.Number(j, p, "offset", t.offset) ||
            !r.String(j, p, "interruption", interruption, false))
            return false;
        if (interruption == "None") t.interruption = AnimatorInterruption::None;
        else if (interruption == "Source") t.interruption = AnimatorInterruption::Source;
        else if (interruption == "Destination") t.interruption = AnimatorInterruption::Destination;
        else return r.Fail(p + ".interruption", "unknown interruption '" + interruption + "' (None, Source or Destination)");
        // Zero is allowed and so is leaving the field out, which keeps the default from
        // AnimatorTransition.
        if (t.duration < 0.0f) return r.Fail(p + ".duration", "must not be negative");
        if (const Json* conditions = r.Array(j, p, "conditions")) {
            for (std::size_t c = 0; c < conditions->size(); ++c) {
                const Json& cj = (*conditions)[c];
                const std::string cp = p + ".conditions[" + std::to_string(c) + "]";
                if (!r.Object(cj, cp, {"parameter", "mode", "threshold"})) return false;
                AnimatorCondition condition;
                // A condition that names just a parameter is read as "If".
                std::string mode = "If";
                // The threshold is optional for every mode, including Greater and Less, where the
                // struct's default then applies.
                if (!r.String(cj, cp, "parameter", condition.parameter, true) || !r.String(cj, cp, "mode", mode, false) ||
                    !r.Number(cj, cp, "threshold", condition.threshold))
                    return false;
                const auto m = ConditionMode(mode);
                if (!m) return r.Fail(cp + ".mode", "unknown condition mode '" + mode + "'");
                condition.mode = *m;
                t.conditions.push_back(std::move(condition));
            }
        }
        // Catches a "conditions" value that is not an array: Array returned null, the loop was
        // skipped, and without this the transition would be stored with no conditions.
        if (!r.Ok()) return false;
        out.push_back(std::move(t));
    }
    return true;
}

// A rotation as Euler degrees [x, y, z], applied y, then x, then z, as transforms do.
bool ReadRotation(Reader& r, const Json& j, const std::string& path, glm::quat& out) {
    // The size is tested before the elements because indexing a const array past its end is
    // undefined in the JSON library.
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
        return r.Fail(path, "expected [x, y, z] in degrees");
    const glm::vec3 d = glm::radians(glm::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()));
    // In a quaternion product the rightmost factor acts on a vector first, so swapping factors
    // changes the result whenever more than one angle is set. [0, 90, 0] leaves the x and z
    // factors as identity and gives a plain quarter turn about y.
    out = glm::angleAxis(d.y, glm::vec3(0, 1, 0)) * glm::angleAxis(d.x, glm::vec3(1, 0, 0)) *
          glm::angleAxis(d.z, glm::vec3(0, 0, 1));
    return true;
}

// Shared by bone curves and layer masks, so both accept the same names. out is written only on
// success.
bool ReadBone(Reader& r, const Json& j, const std::string& path, HumanBone& out) {
    if (!j.is_string()) return r.Fail(path, "expected a humanoid bone name");
    const auto bone = ParseHumanBone(j.get<std::string>());
    if (!bone) return r.Fail(path, "unknown humanoid bone '" + j.get<std::string>() + "'");
    out = *bone;
    return true;
}

// Reads the "bones" of one state. Each curve that gets through has a known bone used once in the
// state, at least one key, and strictly rising key times.
bool ReadCurves(Reader& r, const Json& state, const std::string& path, std::vector<BoneCurve>& out) {
    const Json* list = r.Array(state, path, "bones");
    if (!list) return r.Ok();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string p = path + ".bones[" + std::to_string(i) + "]";
        if (!r.Object(j, p, {"bone", "keys"})) return false;
        BoneCurve curve;
        if (!j.contains("bone")) return r.Fail(p + ".bone", "missing");
        if (!ReadBone(r, j["bone"], p + ".bone", curve.bone)) return false;
        // Compares against the curves already accepted, so the error points at the second one.
        for (const BoneCurve& c : out) {
            if (c.bone == curve.bone) return r.Fail(p + ".bone", "a second curve for '" + std::string(HumanBoneName(c.bone)) + "'");
        }
        const Json* keys = r.Array(j, p, "keys");
        if (!r.Ok()) return false;
        // A missing list and an empty one get the same message. A wrong type was reported just
        // above as "expected an array".
        if (!keys || keys->empty()) return r.Fail(p + ".keys", "expected at least one key");
        for (std::size_t k = 0; k < keys->size(); ++k) {
            const Json& kj = (*keys)[k];
            const std::string kp = p + ".keys[" + std::to_string(k) + "]";
            if (!r.Object(kj, kp, {"time", "rotation"})) return false;
            BoneKey key;
            if (!r.Number(kj, kp, "time", key.time)) return false;
            if (!kj.contains("rotation")) return r.Fail(kp + ".rotation", "missing");
            if (!ReadRotation(r, kj["rotation"], kp + ".rotation", key.rotation)) return false;
            // Equal times are refused as well: 0, 0.5, 0.5 fails at keys[2].time. Two neighbouring
            // keys that both omit "time" share the same default and fail too. The first key has
            // nothing before it and may start anywhere.
            if (!curve.keys.empty() && !(key.time > curve.keys.back().time))
                return r.Fail(kp + ".time", "keys must go up in time");
            curve.keys.push_back(key);
        }
        out.push_back(std::move(curve));
    }
    return true;
}

// Checks only the outer shape of each behaviour. What "fields" contains is not inspected here, and
// neither is whether the type exists.
bool ReadBehaviours(Reader& r, const Json& state, const std::string& path, std::vector<AnimatorBehaviourDecl>& out) {
    const Json* list = r.Array(state, path, "behaviours");
    if (!list) return r.Ok();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        const std::string p = path + ".behaviours[" + std::to_string(i) + "]";
        if (!r.Object(j, p, {"type", "fields"})) return false;
        AnimatorBehaviourDecl decl;
        if (!r.String(j, p, "type", decl.type, true)) return false;
        if (decl.type.empty()) return r.Fail(p + ".type", "must not be empty");
        if (auto f = j.find("fields"); f != j.end()) {
            if (!f->is_object()) return r.Fail(p + ".fields", "expected an object");
            // Stored as compact JSON text, so the declaration does not depend on the parsed
            // document, which is gone once FromJson returns. Without "fields" the member keeps its
            // default.
            decl.fields = f->dump();
        }
        out.push_back(std::move(decl));
    }
    return true;
}

// Checks references once everything is read: destinations and condition parameters.
bool CheckReferences(Reader& r, const AnimatorController& c) {
    // Parameters belong to the whole controller, so one set serves every layer. insert reports
    // false in .second when the name is already there, which makes the same call the duplicate
    // check.
    std::set<std::string, std::less<>> parameters;
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
        if (!parameters.insert(c.parameters[i].name).second)
            return r.Fail("$.parameters[" + std::to_string(i) + "]", "duplicate parameter '" + c.parameters[i].name + "'");
    }
    for (std::size_t l = 0; l < c.layers.size(); ++l) {
        const AnimatorLayer& layer = c.layers[l];
        const std::string lp = "$.layers[" + std::to_string(l) + "]";
        // Built afresh for each layer: two layers may each have a state called "Idle", but a
        // transition can only reach states of its own layer.
        std::set<std::string, std::less<>> states;
        for (std::size_t s = 0; s < layer.states.size(); ++s) {
            if (!states.insert(layer.states[s].name).second)
                return r.Fail(lp + ".states[" + std::to_string(s) + "]", "duplicate state '" + layer.states[s].name + "'");
        }
        // An empty name means no default was given and is accepted.
        if (!layer.defaultState.empty() && !states.contains(layer.defaultState))
            return r.Fail(lp + ".defaultState", "unknown state '" + layer.defaultState + "'");
        // Rebuilds the same paths that ReadTransitions used, such as
        // $.layers[0].states[1].transitions[2].to, so an error found this late still points at the
        // exact field.
        const auto check = [&](const std::vector<AnimatorTransition>& list, const std::string& path) {
            for (std::size_t t = 0; t < list.size(); ++t) {
                const std::string tp = path + "[" + std::to_string(t) + "]";
                if (!states.contains(list[t].destination))
                    return r.Fail(tp + ".to", "unknown state '" + list[t].destination + "'");
                for (std::size_t k = 0; k < list[t].conditions.size(); ++k) {
                    if (!parameters.contains(list[t].conditions[k].parameter))
                        return r.Fail(tp + ".conditions[" + std::to_string(k) + "].parameter",
                                      "unknown parameter '" + list[t].conditions[k].parameter + "'");
                }
            }
            return true;
        };
        // Runs after all the layer's state names are collected, so a transition may point to a
        // state further down the file, or back to its own.
        if (!check(layer.anyState, lp + ".anyState")) return false;
        for (std::size_t s = 0; s < layer.states.size(); ++s) {
            if (!check(layer.states[s].transitions, lp + ".states[" + std::to_string(s) + "].transitions")) return false;
        }
    }
    return true;
}

}  // namespace

// Gives back a complete controller or nothing: a failure at any depth drops what was read so far.
// error may be null and is written only on failure.
std::optional<AnimatorController> AnimatorController::FromJson(std::string_view text, std::string* error) {
    Reader r(error);
    // The null is an unused parser callback, and the false turns off exceptions, so bad input,
    // including empty text, comes back as a discarded value.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        r.Fail("$", "not valid JSON");
        return std::nullopt;
    }
    AnimatorController c;
    if (!r.Object(root, "$", {"name", "parameters", "layers", "humanBones"}) || !r.String(root, "$", "name", c.name, false))
        return std::nullopt;
    if (const Json* params = r.Array(root, "$", "parameters")) {
        for (std::size_t i = 0; i < params->size(); ++i) {
            const Json& j = (*params)[i];
            const std::string p = "$.parameters[" + std::to_string(i) + "]";
            if (!r.Object(j, p, {"name", "type", "default"})) return std::nullopt;
            AnimatorParameter param;
            std::string type;
            if (!r.String(j, p, "name", param.name, true) || !r.String(j, p, "type", type, true)) return std::nullopt;
            // Checked before "default" is read, since the type decides which kind of value is
            // legal there.
            const auto t = ParameterType(type);
            if (!t) {
                r.Fail(p + ".type", "unknown parameter type '" + type + "'");
                return std::nullopt;
            }
            param.type = *t;
            // The default must match the declared type: a Float takes 1 or 0.5, an Int refuses
            // 0.5, and Bool and Trigger both take true or false. Only the member for that type is
            // written.
            const bool read = param.type == AnimatorParameterType::Float ? r.Number(j, p, "default", param.defaultFloat)
                              : param.type == AnimatorParameterType::Int ? r.Integer(j, p, "default", param.defaultInt)
                                                                         : r.Bool(j, p, "default", param.defaultBool);
            if (!read) return std::nullopt;
            c.parameters.push_back(std::move(param));
        }
    }
    if (!r.Ok()) return std::nullopt;
    const Json* layers = r.Array(root, "$", "layers");
    if (!r.Ok()) return std::nullopt;
    // A controller without "layers" is valid and has none.
    if (layers) {
        for (std::size_t l = 0; l < layers->size(); ++l) {
            const Json& lj = (*layers)[l];
            const std::string lp = "$.layers[" + std::to_string(l) + "]";
            if (!r.Object(lj, lp, {"name", "weight", "blending", "mask", "defaultState", "states", "anyState"}))
                return std::nullopt;
            AnimatorLayer layer;
            std::string blending = "Override";
            if (!r.String(lj, lp, "name", layer.name, true) || !r.Number(lj, lp, "weight", layer.weight) ||
                !r.String(lj, lp, "defaultState", layer.defaultState, false) ||
                !r.String(lj, lp, "blending", blending, false))
                return std::nullopt;
            // Both ends are allowed. Writing it as a negated range also refuses NaN, which would
            // slip through separate "below 0" and "above 1" tests.
            if (!(layer.weight >= 0.0f && layer.weight <= 1.0f)) {
                r.Fail(lp + ".weight", "must be between 0 and 1");
                return std::nullopt;
            }
            if (blending == "Override") layer.blending = AnimatorLayerBlending::Override;
            else if (blending == "Additive") layer.blending = AnimatorLayerBlending::Additive;
            else {
                r.Fail(lp + ".blending", "unknown blending '" + blending + "' (Override or Additive)");
                return std::nullopt;
            }
            if (const Json* mask = r.Array(lj, lp, "mask")) {
                for (std::size_t m = 0; m < mask->size(); ++m) {
                    // Only a placeholder: ReadBone overwrites it or the whole read is abandoned.
                    HumanBone bone{};
                    if (!ReadBone(r, (*mask)[m], lp + ".mask[" + std::to_string(m) + "]", bone)) return std::nullopt;
                    layer.mask.push_back(bone);
                }
            }
            // Stops on a "mask" of the wrong type, which would otherwise look the same as a layer
            // without one.
            if (!r.Ok()) return std::nullopt;
            if (const Json* states = r.Array(lj, lp, "states")) {
                for (std::size_t s = 0; s < states->size(); ++s) {
                    const Json& sj = (*states)[s];
                    const std::string sp = lp + ".states[" + std::to_string(s) + "]";
                    if (!r.Object(sj, sp, {"name", "length", "speed", "loop", "transitions", "events", "bones", "behaviours"}))
                        return std::nullopt;
                    AnimatorState state;
                    if (!r.String(sj, sp, "name", state.name, true) || !r.Number(sj, sp, "length", state.length) ||
                        !r.Number(sj, sp, "speed", state.speed) || !r.Bool(sj, sp, "loop", state.loop))
                        return std::nullopt;
                    // Zero is accepted; only negative lengths are refused.
                    if (state.length < 0.0f) {
                        r.Fail(sp + ".length", "must not be negative");
                        return std::nullopt;
                    }
                    // These run in order and stop at the first failure, so with several mistakes
                    // in a state, transitions are reported before bones, and bones before
                    // behaviours and events.
                    if (!ReadTransitions(r, sj, sp, "transitions", state.transitions) ||
                        !ReadCurves(r, sj, sp, state.bones) || !ReadBehaviours(r, sj, sp, state.behaviours))
                        return std::nullopt;
                    if (const Json* events = r.Array(sj, sp, "events")) {
                        for (std::size_t e = 0; e < events->size(); ++e) {
                            const Json& ej = (*events)[e];
                            const std::string ep = sp + ".events[" + std::to_string(e) + "]";
                            AnimationEvent event;
                            // Object has to come first in this chain. Short-circuiting then
                            // guarantees that the getters only see an object with known fields.
                            // Only "method" is required.
                            if (!r.Object(ej, ep, {"time", "method", "string", "float", "int"}) ||
                                !r.Number(ej, ep, "time", event.time) || !r.String(ej, ep, "method", event.method, true) ||
                                !r.String(ej, ep, "string", event.stringParameter, false) ||
                                !r.Number(ej, ep, "float", event.floatParameter) || !r.Integer(ej, ep, "int", event.intParameter))
                                return std::nullopt;
                            state.events.push_back(std::move(event));
                        }
                    }
                    // Covers an "events" value that is not an array, before the state is accepted.
                    if (!r.Ok()) return std::nullopt;
                    layer.states.push_back(std::move(state));
                }
            }
            // Ok() covers a "states" value of the wrong type. It is tested first because
            // ReadTransitions returns true for an empty "anyState" list whatever failed earlier.
            if (!r.Ok() || !ReadTransitions(r, lj, lp, "anyState", layer.anyState)) return std::nullopt;
            c.layers.push_back(std::move(layer));
        }
    }
    // Looked up by hand because this field is an object with free keys, which neither Array nor
    // the allowed list of Object fits.
    if (auto it = root.find("humanBones"); it != root.end()) {
        if (!it->is_object()) {
            r.Fail("$.humanBones", "expected an object of bone → object name");
            return std::nullopt;
        }
        // The ordered JSON type keeps keys in file order, so the pairs are stored in the order
        // they were written.
        for (const auto& item : it->items()) {
            if (!item.value().is_string()) {
                r.Fail("$.humanBones." + item.key(), "expected a string");
                return std::nullopt;
            }
            c.humanBones.emplace_back(item.key(), item.value().get<std::string>());
        }
    }
    // Has to be last, as it needs the full parameter list and every layer's states.
    if (!CheckReferences(r, c)) return std::nullopt;
    return c;
}

}  // namespace engine
