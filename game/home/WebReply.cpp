/*
 * Routes the hub's toasts and loading view through GeneralFunction::intance and drops them when it
 * is null; ToastTransportFailure still returns true for a failed request then.
 */
#include <game/home/WebReply.h>

#include <game/server/GeneralFunction.h>

namespace game {

void HubToast(std::string_view text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5f, true);
}

bool ToastTransportFailure(const WebRequest& request) {
    if (request.isHttpError()) {
        HubToast(request.error());
        return true;
    }
    if (request.isNetworkError()) {
        HubToast("No netwrok!");
        return true;
    }
    return false;
}

void HubLoading(bool on) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(on, "Loading...", "");
}

}  // namespace game
