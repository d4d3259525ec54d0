/*
 * Matches a named remote call and its values to code on a component. AddOverload stores typed
 * receivers in one process-wide table under component type and name, and registers with the engine
 * a method that takes the whole call and picks the overload when it runs. RemoteMethods::Invoke is
 * the way in: it asks the engine what the method takes, then hands over the whole call, nothing,
 * or a single value. The table is behind a mutex, which is released before a receiver runs.
 */
#include <netplay/RemoteMethods.h>

#include <netplay/NetView.h>

#include <engine/core/Methods.h>

#include <base/Log.h>

#include <any>
#include <map>
#include <mutex>
#include <optional>

namespace netplay {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::pair<std::type_index, std::string>, std::vector<detail::Overload>> overloads;
};

Table& TheTable() {
    static Table table;
    return table;
}

// Two overloads are the same only if parameter types and any-value marks agree in every place;
// AddOverload then replaces the old one instead of adding.
bool SameSignature(const detail::Overload& a, const detail::Overload& b) { return a.params == b.params && a.any == b.any; }

/// The overload whose parameters take these arguments, preferring exact types over "any value".
std::function<void(engine::Component&, const ObjectArray&, const CallInfo&)> Choose(std::type_index type,
                                                                                   const std::string& name,
                                                                                   const ObjectArray& args) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.overloads.find({type, name});
    if (it == t.overloads.end()) return {};
    const detail::Overload* best = nullptr;
    int bestScore = -1;
    // Each exactly matched parameter scores 1 and each any-value parameter 0. For an integer and a
    // string, (integer, any) scores 1 and (integer, string) 2, so the second wins; on a tie the
    // one stored first stays. bestScore starts at -1 so that a score of 0, as with no arguments,
    // can still win.
    for (const detail::Overload& o : it->second) {
        if (o.params.size() != args.size()) continue;
        int score = 0;
        bool fits = true;
        for (std::size_t i = 0; i < args.size() && fits; ++i) {
            if (o.any[i]) continue;
            fits = args[i].Type() == o.params[i];
            ++score;
        }
        if (fits && score > bestScore) {
            best = &o;
            bestScore = score;
        }
    }
    // A copy is returned, so the receiver runs after the lock is gone and may itself register or
    // call methods.
    return best != nullptr ? best->invoke : nullptr;
}

/// A single argument as the plain engine method of that argument type takes it.
std::optional<std::any> AsArgument(const Value& v, std::type_index wanted) {
    if (const auto* p = v.As<net::room::Vector3>(); p != nullptr && wanted == typeid(glm::vec3)) {
        return std::any(glm::vec3(p->x, p->y, p->z));
    }
    if (const auto* q = v.As<net::room::Quaternion>(); q != nullptr && wanted == typeid(glm::quat)) {
        return std::any(glm::quat(q->w, q->x, q->y, q->z));
    }
    // Beyond the two conversions above the type must be exact: no number is converted to another
    // kind, and an empty value fits nothing.
    return std::visit(
        [wanted](const auto& x) -> std::optional<std::any> {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) {
                return std::nullopt;
            } else {
                if (wanted == typeid(X)) return std::any(x);
                return std::nullopt;
            }
        },
        v.Raw());
}

}  // namespace

void detail::AddOverload(std::type_index type, const std::string& name, bool (*matches)(const engine::Component&),
                         Overload overload) {
    {
        Table& t = TheTable();
        std::lock_guard lock(t.mutex);
        std::vector<Overload>& list = t.overloads[{type, name}];
        bool replaced = false;
        for (Overload& o : list) {
            if (SameSignature(o, overload)) {
                o = overload;
                replaced = true;
            }
        }
        if (!replaced) list.push_back(std::move(overload));
    }
    engine::Methods::Add(type, name, matches, std::type_index(typeid(RemoteInvocation)),
                         [type, name](engine::Component& c, const std::any* argument) {
                             const RemoteInvocation* call =
                                 argument != nullptr ? std::any_cast<RemoteInvocation>(argument) : nullptr;
                             if (call == nullptr || call->args == nullptr || call->info == nullptr) {
                                 base::Log::Warning("netplay", "\"" + name + "\" is a remote-call receiver; called without call arguments, skipped");
                                 return;
                             }
                             auto invoke = Choose(type, name, *call->args);
                             if (!invoke) return;
                             // Tells Invoke that an overload was found; left false, the result
                             // becomes NoOverload.
                             if (call->matched != nullptr) *call->matched = true;
                             invoke(c, *call->args, *call->info);
                         });
}

RemoteMethods::Result RemoteMethods::Invoke(engine::Component& component, std::string_view name,
                                            const ObjectArray& args, const CallInfo& info) {
    if (!engine::Methods::Has(component, name)) return Result::NoReceiver;
    const std::optional<std::type_index> type = engine::Methods::ArgumentType(component, name);
    if (type && *type == std::type_index(typeid(RemoteInvocation))) {
        bool matched = false;
        const std::any argument(RemoteInvocation{&args, &info, &matched});
        engine::Methods::Invoke(component, name, &argument);
        return matched ? Result::Ran : Result::NoOverload;
    }
    // No argument type means a plain engine method without a parameter, which accepts only a call
    // without arguments.
    if (!type) {
        if (!args.empty()) return Result::NoOverload;
        engine::Methods::Invoke(component, name);
        return Result::Ran;
    }
    if (args.size() != 1) return Result::NoOverload;
    std::optional<std::any> argument = AsArgument(args[0], *type);
    if (!argument) return Result::NoOverload;
    engine::Methods::Invoke(component, name, &*argument);
    return Result::Ran;
}

// Compares the sender with the controller at the moment of the check, so a view without an owner
// answers to the current master client. A missing view refuses. This only logs and returns; the
// receiver has to stop on false itself.
bool FromController(const CallInfo& info, const engine::Ref<NetView>& view, std::string_view context,
                    std::string_view object) {
    if (view && info.sender == view->Controller()) return true;
    base::Log::Error(context, std::string(info.method) + " on " + std::string(object) + " from actor " +
                                   std::to_string(Number(info.sender)) + ", who does not control it, was refused");
    return false;
}

}  // namespace netplay
