/*
 * Lists the fields of two UI effects for an archive, under keys that stored data has to match.
 */
#include <engine/ui/Effects.h>

namespace ui {

void HueShift::Serialize(engine::Archive& a) {
    a.Field("hue", hue);
    a.Field("saturation", saturation);
    a.Field("brightness", brightness);
}

void Outline::Serialize(engine::Archive& a) {
    a.Field("effectColor", effectColor);
    a.Field("effectDistance", effectDistance);
    a.Field("useGraphicAlpha", useGraphicAlpha);
}

}  // namespace ui
