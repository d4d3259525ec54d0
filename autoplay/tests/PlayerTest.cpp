/*
 * Plays small scripts, written as JSON in the tests, against a canvas with one button and one
 * field, and checks the result, the step records, the failure text and what happened on the
 * screen. The playing tests create a Client, then a Screen, then a Player, and RunToEnd alternates
 * the player's updates with 0.1 s of game time. The parsing tests call ParseScript directly and
 * check how many errors come back and what they say.
 */
#include <autoplay/Player.h>
#include <autoplay/Script.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/platform/Clipboard.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// For scripts that should be valid. A parse error marks the test as failed but does not stop it,
// so the script comes back even then.
autoplay::Script Parse(const std::string& text) {
    autoplay::Script script;
    std::vector<std::string> errors;
    EXPECT_TRUE(autoplay::ParseScript(base::json::Parse(text), "test.json", script, errors)) << (errors.empty() ? "" : errors[0]);
    return script;
}

/// Runs frames of 0.1 s until the player ends (at most `frames`).
void RunToEnd(engine::Client& client, autoplay::Player& player, int frames = 2000) {
    // Update comes before Advance, so the first step starts before any time passes. The default
    // cap is about 200 game seconds, and it keeps a stuck script from hanging the test.
    for (int i = 0; i < frames && player.Update(); ++i) client.Advance(0.1);
}

/// A canvas with one button ("Menu/Play") under a label "Play", and a field.
struct Screen {
    engine::Ref<ui::Button> button;
    engine::Ref<ui::TextField> field;
    int clicks = 0;
    Screen() {
        auto canvas = engine::SceneObject::Create("Menu");
        canvas->AddComponent<ui::Rect>();
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<ui::HitTester>();
        auto play = engine::SceneObject::Create("Play");
        play->GetTransform().SetParent(canvas, false);
        play->AddComponent<ui::Rect>()->SetSizeDelta({200, 80});
        play->AddComponent<ui::Image>();
        button = play->AddComponent<ui::Button>();
        // The listener holds `this`, so a Screen must stay where it was built for as long as its
        // button can be clicked.
        button->onClick.AddListener([this] { ++clicks; });
        auto text = engine::SceneObject::Create("Text");
        text->GetTransform().SetParent(play, false);
        text->AddComponent<ui::Rect>();
        // The label sits on a child of the button, so finding "Play now" by text has to climb to
        // the control above it.
        text->AddComponent<ui::Label>()->SetText("Play now");
        auto name = engine::SceneObject::Create("Name");
        name->GetTransform().SetParent(canvas, false);
        // Keeps the field apart from the button, since a press fails when its target is covered.
        name->AddComponent<ui::Rect>()->SetAnchoredPosition({0, 200});
        name->AddComponent<ui::Image>();
        field = name->AddComponent<ui::TextField>();
    }
};

}  // namespace

TEST(Autoplay, StepsPressTypeWaitAndRunSubScripts) {
    engine::Client client;
    Screen screen;
    // The sub-script's two steps are spliced in at the "run" step, so they finish before expectUI
    // gets its turn.
    autoplay::Player player(Parse(R"({"format": "autoplay/1", "name": "t", "steps": [
        {"do": "waitWidget", "text": "Play now"},
        {"do": "press", "text": "Play now"},
        {"do": "press", "path": "Menu/Play"},
        {"do": "type", "path": "Menu/Name", "value": "Ada"},
        {"do": "run", "script": "later"},
        {"do": "expectUI", "text": "Play now"}],
      "scripts": {"later": [{"do": "log", "text": "sub-script ran"}, {"do": "wait", "seconds": 1}]}})"));
    base::LogCapture capture;
    RunToEnd(client, player);
    EXPECT_TRUE(player.Passed()) << player.Failure();
    // One press finds the button through its label and the other by its path, so both ways must
    // reach the same button.
    EXPECT_EQ(screen.clicks, 2);
    EXPECT_EQ(screen.field->Text(), "Ada");
    EXPECT_TRUE(capture.Contains("sub-script ran"));
    ASSERT_FALSE(player.Records().empty());
    // The last record is expectUI's. It can only come after the sub-script's wait of 1 second,
    // which shows that the wait was really played in that place.
    EXPECT_GE(player.Records().back().gameTime, 1.0);
}

TEST(Autoplay, FailuresNameTheStepWhatItWaitedForAndTheScreen) {
    engine::Client client;
    Screen screen;
    // The button stays disabled throughout, so the press keeps waiting and ends by its time-out
    // rather than by a refused click.
    screen.button->SetInteractable(false);
    {
        autoplay::Player player(Parse(R"({"format": "autoplay/1", "steps": [{"do": "press", "path": "Menu/Play", "timeout": 2}]})"));
        RunToEnd(client, player);
        EXPECT_FALSE(player.Passed());
        EXPECT_NE(player.Failure().find("steps[0]"), std::string::npos) << player.Failure();
        // This word comes from the text Press adds to `waitingFor`, which tells a disabled widget
        // from a missing one.
        EXPECT_NE(player.Failure().find("disabled"), std::string::npos) << player.Failure();
        // "Play now" is not in the script, so it can only come from the screen dump at the end of
        // the failure.
        EXPECT_NE(player.Failure().find("Play now"), std::string::npos) << "the screen is shown: " << player.Failure();
        EXPECT_EQ(screen.clicks, 0);
    }
    {
        autoplay::Player player(Parse(
            R"({"format": "autoplay/1", "steps": [{"do": "waitLog", "text": "never", "timeout": 2}]})"));
        RunToEnd(client, player);
        EXPECT_FALSE(player.Passed());
        // The bound is printed with two decimals, so a "timeout" of 2 reads 2.00.
        EXPECT_NE(player.Failure().find("timed out after 2.00 s waiting for the log line \"never\""), std::string::npos)
            << player.Failure();
    }
    {
        // An optional step that does not happen lets the script go on.
        autoplay::Player player(Parse(R"({"format": "autoplay/1", "steps": [
            {"do": "waitWidget", "path": "Menu/Missing", "timeout": 1, "optional": true},
            {"do": "expectUI", "text": "Play now"}]})"));
        RunToEnd(client, player);
        EXPECT_TRUE(player.Passed()) << player.Failure();
        // The step that timed out is still recorded, marked as skipped.
        EXPECT_TRUE(player.Records().front().skipped);
    }
}

TEST(Autoplay, BadScriptsAreRefusedWithWhere) {
    autoplay::Script script;
    std::vector<std::string> errors;
    // Two bad steps in one document: the first has no "do", the second a negative time-out.
    EXPECT_FALSE(autoplay::ParseScript(base::json::Parse(R"({"format": "autoplay/1", "steps": [{"timeout": 3}, {"do": "wait", "timeout": -1}]})"),
                                       "bad.json", script, errors));
    // Both are reported in one pass, with one message each, because a step is dropped at its first
    // problem. The "wait" stops at the time-out check and does not reach the one that compares its
    // length with its bound.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("bad.json: steps[0]"), std::string::npos);
    EXPECT_NE(errors[1].find("time-out"), std::string::npos);
    // Refused for its missing "format"; the empty list of steps is not what is being tested.
    EXPECT_FALSE(autoplay::ParseScript(base::json::Parse(R"({"steps": []})"), "x.json", script, errors));
}

TEST(Autoplay, AStepOfTheBranchNotTakenEndsOnceItsUnlessWidgetShows) {
    engine::Client client;
    Screen screen;
    // The other branch's widget is there: the step is skipped at once, long before its time-out.
    autoplay::Player player(Parse(R"({"format": "autoplay/1", "steps": [
        {"do": "waitWidget", "path": "Menu/Missing", "timeout": 100, "optional": true, "unless": "Menu/Play"},
        {"do": "press", "path": "Menu/Play", "unless": "Menu/Missing"},
        {"do": "run", "script": "join", "unless": "Menu/Play"}],
      "scripts": {"join": [{"do": "press", "path": "Menu/Play"}]}})"));
    RunToEnd(client, player);
    EXPECT_TRUE(player.Passed()) << player.Failure();
    // Three records for three top-level steps. Had "join" been spliced in, its press would have
    // added a fourth.
    ASSERT_EQ(player.Records().size(), 3u);
    EXPECT_TRUE(player.Records()[2].skipped) << "a sub-script of the other branch is skipped whole";
    EXPECT_TRUE(player.Records()[0].skipped);
    // The skip happens on the first Update, far from the step's time-out of 100 seconds.
    EXPECT_LT(player.Records()[0].gameTime, 1.0);
    EXPECT_TRUE(player.Records()[1].passed) << "a widget that is not there leaves the step to run";
    // The one click is the second step's; the press inside "join" did not run.
    EXPECT_EQ(screen.clicks, 1);
    autoplay::Script script;
    std::vector<std::string> errors;
    // An "unless" that is not text is refused when the script is read, not when the step is
    // reached.
    EXPECT_FALSE(autoplay::ParseScript(base::json::Parse(R"({"format": "autoplay/1", "steps": [{"do": "log", "unless": 3}]})"), "u.json",
                                       script, errors));
}

TEST(Autoplay, TimedWaitsThatTheirTimeOutWouldCutShortAreRefused) {
    struct Case {
        std::string step;
        std::string error;  // "" = accepted
    };
    // The second case is refused although 30 exceeds 15, because a plain "timeout" counts game
    // seconds. The third shows that a bound equal to the wait is too short, and the fifth meets
    // the default of 10. The last shows that "seconds" on another kind of step is not checked.
    const Case cases[] = {
        {R"({"do": "waitReal", "seconds": 15})", "realTimeout"},
        {R"({"do": "waitReal", "seconds": 15, "timeout": 30})", "realTimeout"},
        {R"({"do": "waitReal", "seconds": 15, "realTimeout": 15})", "times out after 15"},
        {R"({"do": "waitReal", "seconds": 15, "realTimeout": 30})", ""},
        {R"({"do": "wait", "seconds": 12})", "times out after 10"},
        {R"({"do": "wait", "seconds": 2})", ""},
        {R"({"do": "waitWidget", "path": "Menu/Play", "seconds": 60})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        autoplay::Script script;
        std::vector<std::string> errors;
        const bool parsed = autoplay::ParseScript(base::json::Parse(R"({"format": "autoplay/1", "steps": [)" + c.step + "]}"), "w.json", script, errors);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed) << (errors.empty() ? "" : errors[0]);
            continue;
        }
        EXPECT_FALSE(parsed);
        // Exactly one message, so a step with a timing problem is not reported twice.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("w.json: steps[0]"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

// Reads the scripts without playing them. ParseScript does not compare kinds with the registry, so
// a misspelt kind would pass here and fail when a Player reaches it.
TEST(Autoplay, EveryRoadOfTheGameIsAScript) {
    // The iterator throws when the directory does not exist, which also fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SF_SOURCE_DIR) / "content/autoplay")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path());
        autoplay::Script script;
        std::vector<std::string> errors;
        EXPECT_TRUE(autoplay::ParseScript(base::json::Parse(std::string(std::istreambuf_iterator<char>(file), {})),
                                          entry.path().filename().string(), script, errors))
            << (errors.empty() ? "" : errors[0]);
    }
}

TEST(Autoplay, UniqueStandsForOneTokenPerRunInEveryStepAndSubScript) {
    engine::Client client;
    Screen screen;
    const std::string text = R"({"format": "autoplay/1", "name": "t", "steps": [
        {"do": "type", "path": "Menu/Name", "value": "ann+{unique}@example.com"},
        {"do": "run", "script": "again"}],
      "scripts": {"again": [{"do": "log", "text": "typed {unique} and {unique}"}]}})";
    std::vector<std::string> typed;
    for (int run = 0; run < 2; ++run) {
        // Each pass makes a new Player, and the token is drawn when a Player is made.
        autoplay::Player player(Parse(text));
        base::LogCapture capture;
        RunToEnd(client, player);
        ASSERT_TRUE(player.Passed()) << player.Failure();
        const std::string value = screen.field->Text();
        // The address without its token has 16 characters, so 28 are expected.
        ASSERT_EQ(value.size(), std::string("ann+@example.com").size() + 12) << value;
        // The token starts right after the four characters of "ann+".
        const std::string token = value.substr(4, 12);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        // The same token must appear twice in a line logged by the sub-script, so this covers
        // repeated replacement in one text as well as steps spliced in later.
        EXPECT_TRUE(capture.Contains("typed " + token + " and " + token));
        typed.push_back(value);
    }
    EXPECT_NE(typed[0], typed[1]);  // a second run is a new player
}

TEST(Autoplay, StepsForTheFirstOrTheOtherClientsRunOnlyThereAndClipboardIsWhatWasCopied) {
    engine::Client client;
    Screen screen;
    const std::string text = R"({"format": "autoplay/1", "name": "t", "steps": [
        {"do": "log", "text": "host step", "clients": "first"},
        {"do": "run", "script": "join", "clients": "others"},
        {"do": "log", "text": "everyone"},
        {"do": "log", "text": "the last two", "clients": [1, 2]}],
      "scripts": {"join": [{"do": "type", "path": "Menu/Name", "value": "code {clipboard}"}]}})";
    // Set before the players run, because a step's "{clipboard}" is replaced when that step
    // starts.
    engine::Clipboard::SetText("Q12345");
    // Client 0 runs the host step and skips "join" and the last log. Clients 1 and 2 skip just the
    // host step.
    for (int index : {0, 1, 2}) {
        // The three runs share one screen, so text left by an earlier client would spoil the check
        // on the field.
        screen.field->SetText("");
        autoplay::Player player(Parse(text), index);
        base::LogCapture capture;
        RunToEnd(client, player);
        ASSERT_TRUE(player.Passed()) << player.Failure();
        EXPECT_EQ(capture.Contains("host step"), index == 0) << index;
        EXPECT_EQ(screen.field->Text(), index == 0 ? "" : "code Q12345") << index;
        EXPECT_TRUE(capture.Contains("everyone"));
        EXPECT_EQ(capture.Contains("the last two"), index != 0) << index;
        const auto skipped = std::count_if(player.Records().begin(), player.Records().end(), [](const auto& r) { return r.skipped; });
        // A skipped "run" makes one record however many steps its sub-script has, hence 2 for
        // client 0 and 1 for the others.
        EXPECT_EQ(skipped, index == 0 ? 2 : 1) << index;
    }
    autoplay::Script script;
    std::vector<std::string> errors;
    // Four ways to get "clients" wrong: an unknown word, an empty list, a list with a negative
    // number and one with a fraction.
    EXPECT_FALSE(autoplay::ParseScript(base::json::Parse(R"({"format": "autoplay/1", "steps": [{"do": "log", "clients": "second"},
        {"do": "log", "clients": []}, {"do": "log", "clients": [1, -1]}, {"do": "log", "clients": [0.5]}]})"),
                                       "bad.json", script, errors));
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("\"clients\""), std::string::npos);
}

TEST(Autoplay, AFailureCarriesTheNoteTheGameGives) {
    engine::Client client;
    Screen screen;
    // The note is shared by all players in the process and is asked for at the moment a step
    // fails.
    autoplay::Player::SetFailureNote([] { return std::string("the server last refused LOGIN: 429 Too many requests"); });
    autoplay::Player player(Parse(R"({"format": "autoplay/1", "steps": [{"do": "waitWidget", "path": "Menu/Nothing", "timeout": 1}]})"));
    RunToEnd(client, player);
    // Cleared before the assertions, because a failed ASSERT leaves the test and would let the
    // note reach the failures of later tests.
    autoplay::Player::SetFailureNote({});
    ASSERT_TRUE(player.Finished());
    EXPECT_FALSE(player.Passed());
    // The note follows the reason after "; ", ahead of the screen dump.
    EXPECT_NE(player.Failure().find("Menu/Nothing\"; the server last refused LOGIN: 429 Too many requests"), std::string::npos)
        << player.Failure();
}

TEST(Autoplay, APressByTextTakesTheFirstControlThatCanBeUsed) {
    engine::Client client;
    Screen screen;
    // A disabled copy of the button stands first in the canvas with the same text.
    const auto menu = ui::Pointer::FindByPath("Menu");
    ASSERT_TRUE(menu);
    // The copy brings its own label with the same text, so two controls now match "Play now".
    const auto copy = engine::Clone(screen.button->Owner(), menu);
    copy->GetTransform().SetSiblingIndex(0);
    int copyClicks = 0;
    const auto copyButton = copy->Get<ui::Button>();
    copyButton->onClick.AddListener([&copyClicks] { ++copyClicks; });
    copyButton->SetInteractable(false);
    // Moved away so that the two buttons do not overlap; a covered button would make the press
    // fail for another reason.
    copy->Get<ui::Rect>()->SetAnchoredPosition({0, -200});
    autoplay::Player player(Parse(R"({"format": "autoplay/1", "steps": [{"do": "press", "text": "Play now"}]})"));
    RunToEnd(client, player);
    ASSERT_TRUE(player.Passed()) << player.Failure();
    // The search passes over the disabled copy and goes on to the usable button. Had it settled
    // for the copy, the press would have waited until its time-out.
    EXPECT_EQ(screen.clicks, 1);
    EXPECT_EQ(copyClicks, 0);
}
