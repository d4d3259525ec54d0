#pragma once

#include <game/core/ChangebleValue.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <cstdint>

namespace engine {
class Archive;
}

namespace game {

/// A screen's two coin balances, following the balances the server's replies set while the
/// component is enabled.
class CurrencyBalanceUI final : public engine::Component {
public:
    engine::Ref<ui::Label> spaceCoinLbl;
    engine::Ref<ui::Label> goldCoinLbl;

    void UpdateGoldCoin(std::int64_t balance);
    void UpdateSpaceCoin(std::int64_t balance);

    void Serialize(engine::Archive& archive);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    ChangeHandler<std::int64_t> gold_;
    ChangeHandler<std::int64_t> space_;
};

}  // namespace game
