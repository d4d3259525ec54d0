#pragma once

#include <netplay/Values.h>
#include <netplay/fwd.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <net/room/Protocol.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace netplay {

/// What a receiver may learn about the call it runs for (take it as a last `const CallInfo&`).
struct CallInfo {
    ActorNumber sender{};
    ViewId viewId{};
    std::string_view method;
    net::room::Target target = net::room::Target::All;
    /// The room clock when the call was sent.
    double sentServerTime = 0;
};

/// True when the call's sender controls `view`; otherwise logs under `context` that the call on
/// `object` was refused (the rule every receiver that only the controller may call applies).
[[nodiscard]] bool FromController(const CallInfo& info, const engine::Ref<NetView>& view, std::string_view context,
                                  std::string_view object);

/// What the engine's method registry hands a remote-call receiver entry.
struct RemoteInvocation {
    const ObjectArray* args = nullptr;
    const CallInfo* info = nullptr;
    bool* matched = nullptr;  // set when an overload ran
};

namespace detail {

struct Overload {
    std::vector<ValueType> params;
    std::vector<bool> any;  // per parameter: takes any value
    std::function<void(engine::Component&, const ObjectArray&, const CallInfo&)> invoke;
};

void AddOverload(std::type_index type, const std::string& name, bool (*matches)(const engine::Component&),
                 Overload overload);

template <class T>
bool IsA(const engine::Component& c) {
    return dynamic_cast<const T*>(&c) != nullptr;
}

template <class P>
using Param = ValueTraits<std::remove_cvref_t<P>>;

}  // namespace detail

/// Receivers of remote calls: methods of component types with any number of arguments of the
/// carried types, an optional last `const CallInfo&`, and several overloads under one name
/// (chosen by the arguments' type tags). Each name goes into the engine's method registry
/// (`engine::Methods`) as one entry per type, so calls, messages and bindings share one table.
/// Register at start-up, next to the type's `ComponentRegistry::Register`; any thread.
/// Plain engine methods (none or one argument, `Archive::Method`) receive remote calls too.
class RemoteMethods final {
public:
    template <class T, class... P>
        requires std::derived_from<T, engine::Component>
    static void Register(const std::string& name, void (T::*method)(P...)) {
        constexpr std::size_t n = sizeof...(P);
        using Args = std::tuple<std::remove_cvref_t<P>...>;
        constexpr bool withInfo = n > 0 && std::is_same_v<std::tuple_element_t<n == 0 ? 0 : n - 1, std::tuple<P..., void>>,
                                                          const CallInfo&>;
        constexpr std::size_t carried = withInfo ? n - 1 : n;
        detail::Overload o;
        Describe<Args>(o, std::make_index_sequence<carried>{});
        o.invoke = [method](engine::Component& c, const ObjectArray& args, const CallInfo& info) {
            Call<withInfo, Args>(static_cast<T&>(c), method, args, info, std::make_index_sequence<carried>{});
        };
        detail::AddOverload(typeid(T), name, &detail::IsA<T>, std::move(o));
    }

    enum class Result { Ran, NoReceiver, NoOverload };
    /// Runs `name` on one component with these arguments, through the method registry.
    static Result Invoke(engine::Component& component, std::string_view name, const ObjectArray& args,
                         const CallInfo& info);

private:
    template <class Args, std::size_t... I>
    static void Describe(detail::Overload& o, std::index_sequence<I...>) {
        static_assert((ValueTraits<std::tuple_element_t<I, Args>>::kSupported && ...),
                      "a remote-call parameter must be a carried type (or a last const CallInfo&)");
        o.params = {ValueTraits<std::tuple_element_t<I, Args>>::kType...};
        o.any = {ValueTraits<std::tuple_element_t<I, Args>>::kAny...};
    }

    template <bool WithInfo, class Args, class T, class M, std::size_t... I>
    static void Call(T& self, M method, const ObjectArray& args, const CallInfo& info, std::index_sequence<I...>) {
        if constexpr (WithInfo) {
            (self.*method)(ValueTraits<std::tuple_element_t<I, Args>>::Get(args[I])..., info);
        } else {
            (void)info;
            (self.*method)(ValueTraits<std::tuple_element_t<I, Args>>::Get(args[I])...);
        }
    }
};

}  // namespace netplay
