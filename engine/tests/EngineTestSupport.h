/*
 * Gives tests a component that writes each hook it receives to a shared list, so the order of
 * hooks across objects can be compared as plain strings. Optional actions run inside a hook after
 * its entry is written, so whatever they trigger appears later in the list. The list outlives a
 * test, which therefore clears it before relying on its contents.
 */
#pragma once

#include <engine/core/Client.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>

#include <functional>
#include <string>
#include <vector>

namespace enginetest {

/// Every hook call of every `Recorder`, as "object.Hook", in call order.
inline std::vector<std::string>& Calls() {
    // Each thread has its own list, so hooks run on another thread would not show up in the test's
    // list.
    thread_local std::vector<std::string> calls;
    return calls;
}

/// A component that records its hooks and runs optional actions from them.
class Recorder : public engine::Component {
public:
    std::function<void(Recorder&)> onCreate;
    std::function<void(Recorder&)> onStart;
    std::function<void(Recorder&)> onFrame;
    std::function<void(Recorder&)> onLateFrame;
    std::function<void(Recorder&)> onDestroyed;
    int frames = 0;

protected:
    void OnCreate() override { Run("OnCreate", onCreate); }
    void OnActivate() override { Run("OnActivate", {}); }
    void OnDeactivate() override { Run("OnDeactivate", {}); }
    void OnStart() override { Run("OnStart", onStart); }
    void OnFrame() override {
        // Counted before the action runs, so an onFrame action sees 1 in its first frame.
        ++frames;
        Run("OnFrame", onFrame);
    }
    void OnLateFrame() override { Run("OnLateFrame", onLateFrame); }
    void OnFixedStep() override { Run("OnFixedStep", {}); }
    void OnDestroyed() override { Run("OnDestroyed", onDestroyed); }

private:
    void Run(const char* hook, const std::function<void(Recorder&)>& action) {
        Calls().push_back(std::string(Name()) + "." + hook);
        // Hooks without an action pass an empty function, and calling that would throw.
        if (action) action(*this);
    }
};

}  // namespace enginetest
