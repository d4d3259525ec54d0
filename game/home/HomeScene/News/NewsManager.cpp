#include <game/home/HomeScene/News/NewsManager.h>

#include <game/server/GeneralFunction.h>

namespace game {

void NewsManager::UpdateNewsData(std::function<void()> onCompleted, bool forceUpdate) {
    if (!newsData.is_null() && !forceUpdate) {
        if (onCompleted) onCompleted();
        return;
    }
    if (!GeneralFunction::intance) {
        if (onCompleted) onCompleted();
        return;
    }
    GeneralFunction::intance->EmitSocketEvent(EventName::GET_NEWS, base::Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}},
                                              [onCompleted = std::move(onCompleted)](const ServiceResponse& reply) {
                                                  if (reply.StatusCode() == 200) newsData = reply.Content();
                                                  if (onCompleted) onCompleted();
                                              });
}

}  // namespace game
