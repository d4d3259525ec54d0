/*
 * Builds, for each type a content field can have, a table of operations on void pointers, so that
 * code which does not know the type can still copy, fill or list a value. The kind of type is
 * chosen at compile time by one chain of tests, and the first that matches wins. Each operation
 * casts its pointer straight back to T, so a table may only be used with the address of a T. Lists
 * and records do not describe their contents in the table: they hand out element slots or run
 * Serialize, and the caller goes deeper from there. Events turn stored bindings into typed
 * listeners.
 */
#pragma once

// The slot operations of Archive.h: how each declarable type is copied, read, printed and
// bound. Included at the end of Archive.h; include that header, not this one.
#include <engine/content/Archive.h>

namespace engine {

namespace detail {

/// Calls a binding's method with its argument; skipped when the target is gone or disabled.
void InvokeBinding(const EventBinding& binding, const std::any* passed);

/// A record's fields: its own Serialize, else its RecordFields specialisation.
template <class T>
void SerializeRecord(T& record, Archive& a) {
    // A member Serialize wins even when a RecordFields specialisation exists too, so the
    // specialisation serves types that cannot carry the member.
    if constexpr (requires { record.Serialize(a); }) {
        record.Serialize(a);
    } else {
        RecordFields<T>::Serialize(a, record);
    }
}

// The operations for one type T. A type that matches no branch of Make ends up with copy alone,
// and the order of the branches decides for types that fit several.
template <class T>
struct SlotOpsOf {
    static const SlotOps& Get() {
        // Built on first use and shared from then on: one table per T, with initialisation that is
        // thread-safe by the language, and a reference that stays valid for the life of the
        // program.
        static const SlotOps ops = Make();
        return ops;
    }
    static SlotOps Make() {
        SlotOps o;
        // Plain assignment is the default; the branches for shared records replace it, because
        // assigning a shared pointer would leave both owners editing one record.
        o.copy = [](void* to, const void* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); };
        if constexpr (IsVector<T>::value) {
            using E = typename IsVector<T>::Element;
            // The elements of std::vector<bool> are proxies, not bool objects, so listElement
            // could not make a slot for one.
            static_assert(!std::is_same_v<E, bool>, "declare a std::vector<char> or a list of records instead of std::vector<bool>");
            o.typeName = "list";
            o.listSize = [](const void* v) { return static_cast<const T*>(v)->size(); };
            o.listResize = [](void* v, std::size_t n) { static_cast<T*>(v)->resize(n); };
            // The slot stands for the element in place. The index must be below listSize, and
            // slots taken before a listResize must not be used after it, since the vector may have
            // moved its elements.
            o.listElement = [](void* v, std::size_t i) { return MakeSlot((*static_cast<T*>(v))[i]); };
            if constexpr (IsSharedRecord<E>::value) {
                // A copied list gets records of its own, as a copied shared record does.
                o.copy = [](void* to, const void* from) {
                    // Filled aside and moved in at the end, so the target stays whole until every
                    // record is copied. Empty entries stay empty to keep positions: {A, null, B}
                    // becomes {copy of A, null, copy of B}.
                    T copied;
                    for (const E& record : *static_cast<const T*>(from)) {
                        copied.push_back(record ? std::make_shared<typename IsSharedRecord<E>::Record>(*record) : nullptr);
                    }
                    *static_cast<T*>(to) = std::move(copied);
                };
            }
        } else if constexpr (IsContentEvent<T>::value) {
            o.typeName = "event";
            o.bindings = [](void* e) { return &static_cast<T*>(e)->bindings_; };
            // Both lists grow together, so the listener id at an index belongs to the binding at
            // the same index.
            o.install = [](void* e, const std::shared_ptr<EventBinding>& binding) {
                T& event = *static_cast<T*>(e);
                event.bindings_.push_back(binding);
                event.listenerIds_.push_back(event.AddDataListener(MakeListener(binding)));
            };
            // A copied event shares its listeners with the original; emptying it by assignment
            // leaves the original's listeners alone.
            o.reset = [](void* e) { *static_cast<T*>(e) = T(); };
            o.passedType = [] { return PassedType(static_cast<T*>(nullptr)); };
        } else if constexpr (IsRef<T>::value) {
            using Target = typename IsRef<T>::Target;
            o.typeName = "reference";
            // Scene references travel as Object pointers and all others as RefCounted assets;
            // refType names the wanted target in both cases.
            if constexpr (std::derived_from<Target, Object>) {
                o.getRef = [](const void* r) -> Object* { return static_cast<const T*>(r)->Get(); };
                o.setRef = [](void* r, Object* object) {
                    // Clearing counts as success. False means only that the object has the wrong
                    // type, and the old reference is then kept.
                    if (object == nullptr) {
                        static_cast<T*>(r)->Reset();
                        return true;
                    }
                    // A dynamic cast, so objects of types derived from Target are accepted too.
                    Target* typed = dynamic_cast<Target*>(object);
                    if (typed == nullptr) return false;
                    *static_cast<T*>(r) = Ref<Target>(typed);
                    return true;
                };
                o.refType = typeid(Target);
            } else {
                o.getAsset = [](const void* r) -> Ref<RefCounted> { return Ref<RefCounted>(static_cast<const T*>(r)->Get()); };
                o.setAsset = [](void* r, const Ref<RefCounted>& asset) {
                    if (asset.IsNull()) {
                        static_cast<T*>(r)->Reset();
                        return true;
                    }
                    Target* typed = dynamic_cast<Target*>(asset.Get());
                    if (typed == nullptr) return false;
                    *static_cast<T*>(r) = Ref<Target>(typed);
                    return true;
                };
                o.refType = typeid(Target);
            }
        } else if constexpr (IsSharedRecord<T>::value) {
            using R = typename IsSharedRecord<T>::Record;
            o.typeName = "record";
            o.copy = [](void* to, const void* from) {
                const T& source = *static_cast<const T*>(from);
                *static_cast<T*>(to) = source ? std::make_shared<R>(*source) : nullptr;
            };
            o.serialize = [](void* r, Archive& a) {
                T& shared = *static_cast<T*>(r);
                // Serialize needs a record to work on, so an empty pointer gets a default one
                // first and is no longer empty afterwards, whichever way the archive runs.
                if (!shared) shared = std::make_shared<R>();
                SerializeRecord(*shared, a);
            };
        } else if constexpr (ArchiveRecord<T>) {
            // Tested before colour, curve and gradient: a type that counts as a record is handled
            // by its fields even if it also looks like one of those.
            o.typeName = "record";
            o.serialize = [](void* r, Archive& a) { SerializeRecord(*static_cast<T*>(r), a); };
        } else if constexpr (ArchiveColor<T>) {
            o.typeName = "colour";
            // Channels go out in the order r, g, b, a without scaling or clamping; setColor reads
            // the same order.
            o.getColor = [](const void* c, float out[4]) {
                const T& t = *static_cast<const T*>(c);
                out[0] = static_cast<float>(t.r);
                out[1] = static_cast<float>(t.g);
                out[2] = static_cast<float>(t.b);
                out[3] = static_cast<float>(t.a);
            };
            o.setColor = [](void* c, const float in[4]) {
                T& t = *static_cast<T*>(c);
                t.r = in[0];
                t.g = in[1];
                t.b = in[2];
                t.a = in[3];
            };
        } else if constexpr (ArchiveCurve<T>) {
            o.typeName = "curve";
            // Each key is packed as time, value, in tangent, out tangent. A flat key of value 2 at
            // time 0.5 gives {0.5, 2, 0, 0}, and setCurve unpacks by the same positions.
            o.getCurve = [](const void* c) {
                std::vector<std::array<float, 4>> keys;
                for (const auto& k : static_cast<const T*>(c)->Keys()) {
                    keys.push_back({static_cast<float>(k.time), static_cast<float>(k.value),
                                    static_cast<float>(k.inTangent), static_cast<float>(k.outTangent)});
                }
                return keys;
            };
            o.setCurve = [](void* c, const std::vector<std::array<float, 4>>& keys) {
                using Key = std::remove_cvref_t<decltype(std::declval<const T&>().Keys()[0])>;
                std::vector<Key> made;
                for (const auto& k : keys) {
                    // Value-initialised, so members of the key type other than these four get
                    // their defaults.
                    Key key{};
                    key.time = k[0];
                    key.value = k[1];
                    key.inTangent = k[2];
                    key.outTangent = k[3];
                    made.push_back(key);
                }
                *static_cast<T*>(c) = T(std::move(made));
            };
        } else if constexpr (ArchiveGradient<T>) {
            o.typeName = "gradient";
            // Appends to both lists without emptying them, so the caller passes empty ones. Time
            // comes last: red at time 0.25 gives {1, 0, 0, 0.25}, and alpha 0.5 at time 1 gives
            // {0.5, 1}.
            o.getGradient = [](const void* g, std::vector<std::array<float, 4>>& colors,
                               std::vector<std::array<float, 2>>& alphas, int& mode) {
                const T& t = *static_cast<const T*>(g);
                for (const auto& k : t.ColorKeys()) {
                    colors.push_back({static_cast<float>(k.color.r), static_cast<float>(k.color.g),
                                      static_cast<float>(k.color.b), static_cast<float>(k.time)});
                }
                for (const auto& k : t.AlphaKeys()) alphas.push_back({static_cast<float>(k.alpha), static_cast<float>(k.time)});
                mode = static_cast<int>(t.Mode());
            };
            o.setGradient = [](void* g, const std::vector<std::array<float, 4>>& colors,
                               const std::vector<std::array<float, 2>>& alphas, int mode) {
                using CK = std::remove_cvref_t<decltype(std::declval<const T&>().ColorKeys()[0])>;
                using AK = std::remove_cvref_t<decltype(std::declval<const T&>().AlphaKeys()[0])>;
                using Mode = std::remove_cvref_t<decltype(std::declval<const T&>().Mode())>;
                std::vector<CK> ck;
                for (const auto& c : colors) {
                    CK k{};
                    k.color.r = c[0];
                    k.color.g = c[1];
                    k.color.b = c[2];
                    k.time = c[3];
                    ck.push_back(k);
                }
                std::vector<AK> ak;
                for (const auto& a : alphas) {
                    AK k{};
                    k.alpha = a[0];
                    k.time = a[1];
                    ak.push_back(k);
                }
                *static_cast<T*>(g) = T(std::move(ck), std::move(ak), static_cast<Mode>(mode));
            };
        }
        return o;
    }

    // The pointer serves only to deduce Args from the event type and is null. Reference and const
    // are stripped to match what std::any stores: an event of (const std::string&, int) answers
    // std::string.
    template <class... Args>
    static std::optional<std::type_index> PassedType(ContentEvent<Args...>*) {
        if constexpr (sizeof...(Args) == 0) {
            return std::nullopt;
        } else {
            using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<Args...>>>;
            return std::type_index(typeid(First));
        }
    }

    template <class... Args>
    static std::function<void(Args...)> ListenerFor(const std::shared_ptr<EventBinding>& binding, ContentEvent<Args...>*) {
        // Captures the shared pointer by value, so the binding lives as long as the listener does.
        return [binding](Args... args) {
            if constexpr (sizeof...(Args) == 0) {
                InvokeBinding(*binding, nullptr);
            } else {
                using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<Args...>>>;
                // Only the first argument is passed on: raising an event with (3, "x") hands over
                // 3. The copy lives just for this call, so its address must not be kept.
                const std::any passed(static_cast<First>(std::get<0>(std::forward_as_tuple(args...))));
                InvokeBinding(*binding, &passed);
            }
        };
    }
    static auto MakeListener(const std::shared_ptr<EventBinding>& binding) {
        return ListenerFor(binding, static_cast<T*>(nullptr));
    }
};

}  // namespace detail

}  // namespace engine
