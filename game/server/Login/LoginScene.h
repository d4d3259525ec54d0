#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/Controls.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The "Login" scene: guest sign-in, e-mail login and registration (with the e-mail check and
/// the avatar picker), and the forgotten-password road. Runs on the main loop of its client.
class LoginScene final : public engine::Component {
public:
    /// The live login scene of this client, set once its start-up waits are over; cleared
    /// when it goes.
    static inline thread_local engine::Ref<LoginScene> intance;

    engine::Ref<AnimPopup> mainLoginSignupPopup;
    engine::Ref<AnimPopup> loginPopup;
    engine::Ref<AnimPopup> registerPopup;
    engine::Ref<AnimPopup> resetPasswordSendEmailPopup;
    engine::Ref<AnimPopup> resetPasswordFinalPopup;
    engine::Ref<ui::TextField> LP_Email;
    engine::Ref<ui::TextField> LP_Password;
    engine::Ref<ui::TextField> RP_Email;
    engine::Ref<ui::TextField> RP_Password;
    engine::Ref<ui::TextField> RP_CPassword;
    engine::Ref<ui::TextField> RPSE_Email;
    engine::Ref<ui::TextField> RPF_VarificationCode;
    engine::Ref<ui::TextField> RPF_Password;
    engine::Ref<ui::TextField> RPF_CPassword;
    /// Where the last reset code went.
    std::string varificationEmail;

    void OpenGuestLoginPopup();
    void OpenEmailLoginPopup();
    void OpenEmailRegisterPopup();
    void OpenResetPasswordSendEmailPopup();
    void OnLoginWithEmail();
    void OnRegisterWithEmail();
    void OnContinue_RPSE();
    void OnContinue_RPF();
    void OpenPrivacyPolicy();
    void OpenTermsOfService();
    /// The picker's success callbacks: store the chosen look and register the account.
    void OnAvatarSuccess(std::string name, ProfileImageType type, std::string imageId, std::string frameId);
    void OnAvatarSuccessEmail(std::string name, ProfileImageType type, std::string imageId, std::string frameId);

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine StartUp();
    engine::Routine LoginRoutine();
    engine::Routine EmailCheckRoutine();
    engine::Routine RegistrationRoutine();
    engine::Routine SendResetCode(std::string email);
    engine::Routine ResetPassword(std::string email, std::string code, std::string password);

    // The password just typed for an e-mail login or registration, held only until the sign-in
    // it is for has been answered; the device keeps the token the server returns instead.
    std::string typedPassword_;
};

}  // namespace game
