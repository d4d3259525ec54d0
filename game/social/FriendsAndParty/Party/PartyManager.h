#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

struct SocketEvent;

/// The party and matchmaking manager, as far as the server link calls it: its two push
/// handlers, the rejoin requests and leaving a match. The party screens and the matchmaking
/// state machine come with them.
class PartyManager : public engine::Component {
public:
    static inline thread_local engine::Ref<PartyManager> instance;
    /// A rejoin is running.
    static inline thread_local bool isRejoingGame = false;

    /// "ON_PARTY_UPDATE_DATA": the party's mode, level, maps, host and players.
    void OnPartyUpdateData(SocketEvent& event);
    /// "ON_MATCH_MATCHING_STATUS_CHANGE": the matchmaking status and mode.
    void OnMatchMatchingStatusChange(SocketEvent& event);
    /// Each sends "REJOIN_GAME" with the stored room id.
    static void EmitRejoinGameForDeathMatchAndMineralHunt();
    static void EmitRejoinGameForStoryMode();
    static void EmitRejoinGameForDeathMatchAndMineralHuntWithBot();
    /// Sends "LEAVE_GAME" without reply handling, then status None and room id "NONE".
    static void EmitLeaveGame(bool isLeft);
    /// Starts the tutorial level for a new account (the session's socket is stopped first).
    static void StartTutorialLevel();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~PartyManager() override = default;
};

}  // namespace game
