/*
 * Raises one shared event from four life-cycle callbacks, each guarded by its own flag. With
 * several flags set the event is raised once per matching moment, so listeners must bear repeated
 * calls.
 */
#include <game/lobby/UI/Generics/CallEvents/GenericEventCaller.h>

namespace game {

void GenericEventCaller::Serialize(engine::Archive& a) {
    a.Field("onAwake", onAwake);
    a.Field("onStart", onStart);
    a.Field("onEnable", onEnable);
    a.Field("onDisable", onDisable);
    a.Field("EventsToCall", EventsToCall);
}

void GenericEventCaller::OnActivate() {
    if (onEnable) EventsToCall.Raise();
}
void GenericEventCaller::OnDeactivate() {
    if (onDisable) EventsToCall.Raise();
}
void GenericEventCaller::OnCreate() {
    if (onAwake) EventsToCall.Raise();
}
void GenericEventCaller::OnStart() {
    if (onStart) EventsToCall.Raise();
}

}  // namespace game
