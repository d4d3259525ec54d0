#pragma once

#include <engine/core/Client.h>
#include <engine/core/Ref.h>

#include <algorithm>
#include <vector>

namespace engine::detail {

/// The components of type `T` of this client that are active now, in the order they became
/// active (components join in `OnActivate` and leave in `OnDeactivate`). The first use in a
/// client runs `install` on it, to add the frame system that steps them.
template <class T>
[[nodiscard]] std::vector<Ref<T>>& ActiveComponents(void (*install)(Client&)) {
    struct Set {
        std::vector<Ref<T>> active;
        bool installed = false;
    };
    Client* client = Client::Current();
    if (client == nullptr) {
        thread_local Set none;
        return none.active;
    }
    Set& set = client->Extension<Set>();
    if (!set.installed) {
        set.installed = true;
        install(*client);
    }
    return set.active;
}

template <class T>
void Leave(std::vector<Ref<T>>& list, const T* component) {
    std::erase_if(list, [component](const Ref<T>& c) { return c.Get() == component; });
}

}  // namespace engine::detail
