#include <autoplay/Player.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/platform/Clipboard.h>
#include <engine/ui/Pointer.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <random>

namespace autoplay {

namespace {

std::mutex registryMutex;
std::map<std::string, StepFactory, std::less<>>& Registry() {
    static std::map<std::string, StepFactory, std::less<>> registry;
    return registry;
}

StepFactory FactoryOf(std::string_view kind) {
    std::lock_guard lock(registryMutex);
    const auto found = Registry().find(kind);
    return found == Registry().end() ? StepFactory() : found->second;
}

/// Wall-clock seconds: a fast client's own real time follows its manual clock, but waits on the
/// network are bounded by the time that really passes.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

/// A token of this run of a script, the same for all its steps: twelve hexadecimal digits.
std::string RunToken() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < 12; ++i) token.push_back("0123456789abcdef"[digit(device)]);
    return token;
}

void ReplaceAll(std::string& text, std::string_view name, const std::string& with) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + with.size())) {
        text.replace(at, name.size(), with);
    }
}

/// Replaces "{unique}" and "{clipboard}" (what a person would paste) in every text of the
/// step's arguments.
void Substitute(base::Json& value, const std::string& unique) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        ReplaceAll(text, "{unique}", unique);
        ReplaceAll(text, "{clipboard}", engine::Clipboard::Text());
        value = text;
    } else if (value.is_structured()) {
        for (auto& item : value) Substitute(item, unique);
    }
}

}  // namespace

struct Player::Impl {
    Script script;
    std::deque<Step> queue;
    Step step;
    std::unique_ptr<StepRunner> runner;
    StepContext context;
    double gameStart = 0;
    double realStart = 0;
    double playStart = WallSeconds();
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<base::ScopedLogTap> tap;
    /// What "{unique}" stands for in this run: each client and each run gets its own.
    std::string unique = RunToken();
    int client = 0;
};

std::function<std::string()>& FailureNote() {
    static std::function<std::string()> note;
    return note;
}

void Player::SetFailureNote(std::function<std::string()> note) {
    std::lock_guard lock(registryMutex);
    FailureNote() = std::move(note);
}

void Player::RegisterStep(std::string kind, StepFactory factory) {
    std::lock_guard lock(registryMutex);
    Registry()[std::move(kind)] = std::move(factory);
}

bool Player::IsKnown(std::string_view kind) {
    std::lock_guard lock(registryMutex);
    return Registry().contains(kind);
}

Player::Player(Script script, int client) : impl_(std::make_unique<Impl>()) {
    RegisterEngineSteps();
    impl_->client = client;
    impl_->script = std::move(script);
    impl_->queue.assign(impl_->script.steps.begin(), impl_->script.steps.end());
    // A tap, not a sink: every line still goes where the client sends it; the steps see a copy.
    std::weak_ptr<std::vector<std::string>> lines = impl_->lines;
    impl_->tap = std::make_unique<base::ScopedLogTap>([lines](const base::LogLine& line) {
        if (auto kept = lines.lock()) kept->push_back(line.text);
    });
}

Player::~Player() = default;

bool Player::Update() {
    if (finished_) return false;
    Impl& s = *impl_;
    const engine::Clock& clock = engine::Clock::Current();
    auto record = [&](bool passed, bool skipped, std::string detail) {
        StepRecord r{s.step.kind, s.step.where, passed, skipped, clock.Time(), WallSeconds() - s.playStart, std::move(detail)};
        records_.push_back(r);
        if (onStep) onStep(records_.back());
    };
    auto fail = [&](const std::string& why) {
        std::string note;
        {
            std::lock_guard lock(registryMutex);
            if (FailureNote()) note = FailureNote()();
        }
        failure_ = s.step.kind + " (" + s.step.where + ") failed: " + why + (note.empty() ? "" : "; " + note) + "\n--- screen ---\n" +
                   ui::DumpUI();
        record(false, false, why);
        finished_ = true;
        s.runner.reset();
    };
    // A step (or sub-script) whose "unless" widget is shown belongs to a branch of the road
    // another client takes: it has nothing to do here.
    auto otherBranchTaken = [&] {
        const std::string unless = base::json::GetText(s.step.args, "unless");
        if (unless.empty() || !ui::Pointer::FindByPath(unless)) return false;
        record(false, true, "\"" + unless + "\" is shown");
        s.runner.reset();
        return true;
    };
    auto anotherClients = [&] {
        const base::Json* clients = base::json::Find(s.step.args, "clients");
        if (clients == nullptr) return false;
        bool mine = false;
        if (clients->is_array()) {
            for (const base::Json& index : *clients) mine = mine || base::json::AsInt64(index) == s.client;
        } else {
            mine = (*clients == "first") == (s.client == 0);
        }
        if (mine) return false;
        record(false, true, "a step of client(s) " + base::json::Dump(*clients));
        return true;
    };
    if (!s.runner) {
        if (s.queue.empty()) {
            finished_ = true;
            return false;
        }
        s.step = std::move(s.queue.front());
        s.queue.pop_front();
        if (anotherClients() || otherBranchTaken()) return true;
        if (s.step.kind == "run") {
            // Sub-scripts are spliced in where they are called.
            const std::string name = base::json::GetText(s.step.args, "script");
            const auto found = s.script.subScripts.find(name);
            if (found == s.script.subScripts.end()) {
                fail("no sub-script named \"" + name + "\"");
                return false;
            }
            s.queue.insert(s.queue.begin(), found->second.begin(), found->second.end());
            record(true, false, "runs " + name);
            return true;
        }
        const StepFactory factory = FactoryOf(s.step.kind);
        if (!factory) {
            fail("unknown step kind \"" + s.step.kind + "\"");
            return false;
        }
        Substitute(s.step.args, s.unique);
        s.runner = factory(s.step);
        s.context = StepContext{};
        s.gameStart = clock.Time();
        s.realStart = WallSeconds();
    }
    if (otherBranchTaken()) return true;
    s.context.gameElapsed = clock.Time() - s.gameStart;
    s.context.realElapsed = WallSeconds() - s.realStart;
    s.context.lines = *s.lines;
    s.context.linesTaken = 0;
    const bool done = s.runner->Update(s.step, s.context);
    s.context.first = false;
    if (done && s.context.linesTaken > 0) {
        // The log is a stream: the next wait looks only after what this one took.
        s.lines->erase(s.lines->begin(), s.lines->begin() + static_cast<std::ptrdiff_t>(std::min(s.context.linesTaken, s.lines->size())));
    }
    if (!s.context.failure.empty()) {
        fail(s.context.failure);
        return false;
    }
    if (done) {
        record(true, false, s.context.waitingFor);
        // Steps it asks for (a "run" of a sub-script, say) come next, before the rest.
        s.queue.insert(s.queue.begin(), s.context.pushed.begin(), s.context.pushed.end());
        s.runner.reset();
        return true;
    }
    const double elapsed = s.step.realTimeout ? s.context.realElapsed : s.context.gameElapsed;
    if (elapsed > s.step.timeout) {
        const std::string why = "timed out after " + Seconds(s.step.timeout) + " s waiting for " +
                                (s.context.waitingFor.empty() ? s.step.kind : s.context.waitingFor);
        if (s.step.optional) {
            record(false, true, why);
            s.runner.reset();
            return true;
        }
        fail(why);
        return false;
    }
    return true;
}

}  // namespace autoplay
