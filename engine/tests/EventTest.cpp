/*
 * Pins how events order, remove, copy and skip their listeners, and how a message finds a
 * component method by its registered name. Listeners append to a log owned by the test, so the
 * expected log shows both which calls ran and in what order. Data listeners and code listeners are
 * two groups that clearing and copying treat differently. A message reaches a method only after
 * that method was registered for the component's type or a base of it.
 */
#include <engine/core/Client.h>
#include <engine/core/Event.h>
#include <engine/core/Methods.h>
#include <engine/core/SceneObject.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace {

using engine::Event;
using engine::Ref;
using engine::SceneObject;
using Log = std::vector<std::string>;

// The methods use log unchecked, so a test must set it before anything calls them, and the log
// must live as long as calls can arrive.
struct Listener : engine::Component {
    Log* log = nullptr;
    std::string tag;
    void Hit() { log->push_back(tag + " hit"); }
    void Value(int v) { log->push_back(tag + " " + std::to_string(v)); }
    void StartCounting(float from) { log->push_back(tag + " counting from " + std::to_string(static_cast<int>(from))); }
};

TEST(Event, DataBoundListenersRunBeforeCodeListeners) {
    Event<int> event;
    Log log;
    event.AddListener([&log](int v) { log.push_back("code " + std::to_string(v)); });
    // Added second but run first: the group decides before the order of adding does.
    event.AddDataListener([&log](int v) { log.push_back("data " + std::to_string(v)); });
    event.Raise(3);
    EXPECT_EQ(log, (Log{"data 3", "code 3"}));
    event.RemoveAllListeners();  // code listeners only
    log.clear();
    event.Raise(4);
    EXPECT_EQ(log, (Log{"data 4"}));
}

TEST(Event, RemovingAListenerRemovesOneMatchingListenerTheLastAdded) {
    engine::Client client;
    Log log;
    auto a = SceneObject::Create("a")->AddComponent<Listener>();
    a->log = &log;
    a->tag = "a";
    Event<int> event;
    event.AddListener(a, &Listener::Value);
    // A lambda offers nothing to match by, so removing it takes the id returned here; a method
    // listener is found again by its object and method.
    const auto middle = event.AddListener([&log](int v) { log.push_back("lambda " + std::to_string(v)); });
    event.AddListener(a, &Listener::Value);
    // The same listener stands on both sides of the lambda, so the next raise shows which one
    // went: removing the first would log "lambda 1" before "a 1".
    EXPECT_TRUE(event.RemoveListener(a, &Listener::Value));
    event.Raise(1);
    EXPECT_EQ(log, (Log{"a 1", "lambda 1"}));  // the first a stays, before the lambda
    EXPECT_TRUE(event.RemoveListener(middle));
    EXPECT_FALSE(event.RemoveListener(middle));
    EXPECT_TRUE(event.RemoveListener(a, &Listener::Value));
    EXPECT_FALSE(event.RemoveListener(a, &Listener::Value));
    EXPECT_EQ(event.ListenerCount(), 0u);
}

TEST(Event, ListenersMayChangeTheListAndRaiseOtherEventsWhileRaised) {
    Event<> first;
    Event<std::string> second;
    Log log;
    // Declared ahead of the first listener, which captures it by reference and reads it only when
    // raised, after the id has been assigned below.
    engine::ListenerId later{};
    second.AddListener([&log](std::string s) { log.push_back("second " + s); });
    first.AddListener([&] {
        log.push_back("first 1");
        second.Raise("from first");       // an event raised inside another's listener
        first.RemoveListener(later);      // not run in this raise
        first.AddListener([&log] { log.push_back("added"); });  // runs from the next raise
    });
    later = first.AddListener([&log] { log.push_back("removed"); });
    first.Raise();
    EXPECT_EQ(log, (Log{"first 1", "second from first"}));
    log.clear();
    first.Raise();
    // This raise adds yet another listener, which again has to wait, so the entry at the end comes
    // from the one added in the first raise.
    EXPECT_EQ(log.back(), "added");
}

TEST(Event, ACopyKeepsDataListenersOnly) {
    Event<> original;
    Log log;
    const auto data = original.AddDataListener([&log] { log.push_back("data"); });
    original.AddListener([&log] { log.push_back("code"); });
    Event<> copy = original;
    // The id handed out by the original also finds the entry in the copy.
    EXPECT_TRUE(copy.RemoveListener(data));  // the copy's own entry; the original keeps its one
    // Assignment follows the same rule as construction and brings back the data listener just
    // removed. The copy then logs "data" alone, and the original logs "data" and "code".
    copy = original;
    copy.Raise();
    original.Raise();
    EXPECT_EQ(log, (Log{"data", "data", "code"}));
}

TEST(Event, AListenerOnADestroyedComponentIsSkipped) {
    engine::Client client;
    Log log;
    auto a = SceneObject::Create("a")->AddComponent<Listener>();
    a->log = &log;
    a->tag = "a";
    Event<> event;
    event.AddListener(Ref<Listener>(a), &Listener::Hit);
    // Takes effect at once, without a frame, while the event still holds the listener; the raise
    // has to notice that the component is gone.
    engine::DestroyNow(a->Owner());
    event.Raise();
    EXPECT_TRUE(log.empty());
}

TEST(Message, CallsRegisteredMethodsByNameOnTheObjectOrItsTree) {
    engine::Client client;
    engine::Methods::Register<Listener>("Hit", &Listener::Hit);
    engine::Methods::Register<Listener>("StartCounting", &Listener::StartCounting);
    Log log;
    auto root = SceneObject::Create("root");
    auto kid = SceneObject::Create("kid", root);
    auto hidden = SceneObject::Create("hidden", root);
    for (auto& o : {root, kid, hidden}) {
        auto l = o->AddComponent<Listener>();
        l->log = &log;
        l->tag = o->Name();
    }
    // A tree message passes over inactive objects, so "hidden hit" must not appear below although
    // the component is there.
    hidden->SetActive(false);

    engine::Message(root, "Hit");
    EXPECT_EQ(log, (Log{"root hit"}));
    log.clear();
    engine::MessageTree(root, "Hit");
    EXPECT_EQ(log, (Log{"root hit", "kid hit"}));
    log.clear();
    engine::Message(kid, "StartCounting", std::any(3.0));  // a double converts to the float parameter
    EXPECT_EQ(log, (Log{"kid counting from 3"}));
    log.clear();
    engine::Message(kid, "NoSuchMethod");  // a missing receiver is ignored
    {
        base::LogCapture capture;
        // A string can't become the float parameter, so the method isn't called and a warning is
        // logged instead.
        engine::Message(kid, "StartCounting", std::any(std::string("x")));
        EXPECT_TRUE(capture.Contains("got an argument", base::LogLevel::Warning));
        engine::Message(kid, "StartCounting");
        EXPECT_TRUE(capture.Contains("needs an argument", base::LogLevel::Warning));
    }
    // Neither the unknown name nor the two calls with a bad argument reached a method.
    EXPECT_TRUE(log.empty());
}

struct Base : engine::Component {
    Log* log = nullptr;
    void Greet() { log->push_back("base greet"); }
};
struct Derived : Base {
    void OwnGreet() { log->push_back("derived greet"); }
};

TEST(Message, ABaseTypesMethodServesDerivedTypesAndADerivedRegistrationWins) {
    engine::Client client;
    engine::Methods::Register<Base>("Greet", &Base::Greet);
    Log log;
    auto d = SceneObject::Create("d")->AddComponent<Derived>();
    d->log = &log;
    engine::Message(d->Owner(), "Greet");
    // Registering after the first send shows that the earlier lookup doesn't stick: the same name
    // now leads to the derived method, and the base one isn't called as well.
    engine::Methods::Register<Derived>("Greet", &Derived::OwnGreet);
    engine::Message(d->Owner(), "Greet");
    EXPECT_EQ(log, (Log{"base greet", "derived greet"}));
}

}  // namespace
