// The key route as tables: stories of what the page and WebKit do, and what the route answers to
// the last thing that happens (the way a key takes, the shortcuts due, the probe to send), with
// the keys still waiting for the page after it.

#include "platform/gtk/rules/key_route.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace quovan::gtk {
namespace {

using namespace std::chrono_literals;
using Kind = KeyStroke::Kind;

constexpr std::uint32_t kControl = 1u << 2;  // GDK_CONTROL_MASK
constexpr std::uint32_t kR = 'r', kQ = 'q';

// Kind and time are part of the stroke, so a press and its release, or two presses of one key, are
// different events to the route.
KeyStroke down(std::uint32_t key, std::uint32_t time) {
    return {Kind::press, time, key, kControl, std::uint16_t(key == kR ? 27 : 24), 0};
}
KeyStroke up(std::uint32_t key, std::uint32_t time) {
    return {Kind::release, time, key, kControl, std::uint16_t(key == kR ? 27 : 24), 0};
}

// Ctrl+R pressed and let go, then Ctrl+Q, as X reports them.
const KeyStroke kReloadDown = down(kR, 1000), kReloadUp = up(kR, 1090);
// The four strokes have different times, so no two of them can be taken for each other.
const KeyStroke kQuitDown = down(kQ, 2000), kQuitUp = up(kQ, 2080);

// One thing that happens, `at` after the story starts.
struct Step {
    // Each value stands for one call on KeyRoute, made in apply(). Fields that the call doesn't
    // use keep their defaults.
    enum class Op { load, send, arrive, probe, answer, cancel, hang, end } op;
    KeyStroke stroke{};  // send, arrive
    // Keys are numbered from 1 in the order the route took them, so stories can name a key before
    // it is sent.
    KeyId key = 0;       // answer, cancel
    // Counted from the start of the story, not from the step before: hang() and then hang(5s)
    // happen at three and five seconds.
    std::chrono::milliseconds at{0};
    bool responsive = true;  // arrive: what WebKit says of the page then
};

Step load() {
    return {Step::Op::load};
}
Step send(KeyStroke stroke, std::chrono::milliseconds at = 0ms) {
    return {Step::Op::send, stroke, 0, at};
}
Step arrive(KeyStroke stroke, bool responsive = true) {
    return {Step::Op::arrive, stroke, 0, 0ms, responsive};
}
Step probe() {
    return {Step::Op::probe};
}
Step answer(KeyId key) {
    return {Step::Op::answer, {}, key};
}
Step cancel(KeyId key) {
    return {Step::Op::cancel, {}, key};
}
// By default a hang comes three seconds after keys sent at 0ms and one second before end(), so a
// story with both runs forward in time and its keys are still fresh.
Step hang(std::chrono::milliseconds at = 3s) {
    return {Step::Op::hang, {}, 0, at};
}
Step end(std::chrono::milliseconds at = 4s) {
    return {Step::Op::end, {}, 0, at};
}

// What the route answers to one step.
struct Outcome {
    // Set by an arrive step and empty for the others.
    std::optional<KeyWay> way;
    std::vector<KeyId> due;  // shortcuts to run, in order
    std::optional<KeyId> probe;
    // Compares all three members, so a shortcut or probe that the story doesn't expect fails it
    // too.
    bool operator==(const Outcome&) const = default;
};

Outcome way(KeyWay way) {
    return {way, {}, {}};
}
Outcome due(std::vector<KeyId> keys) {
    return {{}, std::move(keys), {}};
}
// An empty key means that no probe is to be sent. It then equals due({}), as both leave all
// members empty; the story's last step tells which answer is meant.
Outcome probeFor(std::optional<KeyId> key) {
    return {{}, {}, key};
}

// GoogleTest finds this by argument-dependent lookup and prints both outcomes with it when a story
// fails.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    // Indexed by the value of the KeyWay, so the names must stand in the order of its enumerators
    // and a new one needs a name here.
    static const char* const kWays[] = {"pageFirst", "shortcutsFirst", "returned",
                                        "returnedPerformed"};
    if (outcome.way) out << "way " << kWays[int(*outcome.way)] << ' ';
    out << "due {";
    for (const KeyId key : outcome.due) out << ' ' << key;
    out << " }";
    if (outcome.probe) out << " probe " << *outcome.probe;
    return out;
}

Outcome apply(KeyRoute& route, const Step& step) {
    // The story's own offset serves as the clock, so a sixteen-second wait costs no real time.
    const Moment now = step.at;
    switch (step.op) {
        case Step::Op::load:
            route.loadStarted();
            break;
        case Step::Op::send:
            route.sent(step.stroke, now);
            break;
        case Step::Op::arrive:
            return way(route.arrive(step.stroke, step.responsive));
        case Step::Op::probe:
            return probeFor(route.takeProbe());
        case Step::Op::answer:
            route.probeAnswered(step.key);
            break;
        case Step::Op::cancel:
            return due(route.probeCancelled(step.key, now));
        case Step::Op::hang:
            return due(route.notResponding(now));
        case Step::Op::end:
            return due(route.processEnded(now));
    }
    // Load, send and answer change the route's state without giving anything back, which counts as
    // an empty outcome.
    return {};
}

struct Story {
    const char* what;
    // Played only to bring the route into a state; what it answers to these steps is not checked.
    std::vector<Step> before;
    Step last;
    Outcome expected;
    // Left out, it means that no key may be held, not that the keys go unchecked.
    std::set<KeyId> waiting = {};  // held after it, of the keys the view took (numbered from 1)
};

// Starts from a new route, so numbering begins at 1 again and no story depends on another.
void tell(const Story& story) {
    SCOPED_TRACE(story.what);
    KeyRoute route;
    for (const auto& step : story.before) apply(route, step);
    EXPECT_EQ(apply(route, story.last), story.expected);
    // No story sends more than four keys, so the range also covers numbers never given out, which
    // must not be held.
    for (KeyId key = 1; key <= 6; ++key) {
        EXPECT_EQ(route.holds(key), story.waiting.count(key) == 1) << "key " << key;
    }
}

TEST(KeyRoute, TheWayOfAKeyIntoTheWindow) {
    // A stroke that matches a held one, time included, is the page giving it back, and that is
    // settled before the page's state counts. Returning the release, key 2, also clears key 1
    // before it but leaves key 3. A press at 1200 doesn't match the one sent at 1000, so it is new
    // and key 1 goes on waiting. Without a match, a press goes to the shortcuts first when the
    // page is stuck or has no process, while a release keeps to the page.
    const Story stories[] = {
        {"a press for a page that answers", {load()}, arrive(kReloadDown), way(KeyWay::pageFirst)},
        {"... and its release", {load()}, arrive(kReloadUp), way(KeyWay::pageFirst)},
        {"a press for a page found not responding",
         {load()},
         arrive(kReloadDown, false),
         way(KeyWay::shortcutsFirst)},
        {"... its release keeps GTK's way",
         {load()},
         arrive(kReloadUp, false),
         way(KeyWay::pageFirst)},
        {"a press before the first load", {}, arrive(kReloadDown), way(KeyWay::shortcutsFirst)},
        {"a press after the process ended",
         {load(), end()},
         arrive(kReloadDown),
         way(KeyWay::shortcutsFirst)},
        {"a press after the process ended and a load started again",
         {load(), end(), load()},
         arrive(kReloadDown),
         way(KeyWay::pageFirst)},
        {"a press the page gives back",
         {load(), send(kReloadDown)},
         arrive(kReloadDown),
         way(KeyWay::returned)},
        {"... even while WebKit finds the page not responding",
         {load(), send(kReloadDown)},
         arrive(kReloadDown, false),
         way(KeyWay::returned)},
        {"... after its shortcut ran",
         {load(), send(kReloadDown), hang()},
         arrive(kReloadDown),
         way(KeyWay::returnedPerformed)},
        {"a release the page gives back",
         {load(), send(kReloadDown), send(kReloadUp)},
         arrive(kReloadUp),
         way(KeyWay::returned)},
        {"a given-back key answers those before it, not those after",
         {load(), send(kReloadDown), send(kReloadUp), send(kQuitDown)},
         arrive(kReloadUp),
         way(KeyWay::returned),
         {3}},
        {"the same key at another time is another event",
         {load(), send(kReloadDown)},
         arrive(down(kR, 1200)),
         way(KeyWay::pageFirst),
         {1}},
    };
    for (const auto& story : stories) tell(story);
}

TEST(KeyRoute, WhatBecomesOfTheKeysThePageHolds) {
    // Releases are numbered and held like presses but have no shortcut to run, so of keys 1 to 4
    // the due ones are 1 and 3. Running a shortcut at a hang doesn't end the wait: the key stays
    // held, marked as performed, so neither a second hang nor the end of the process runs it
    // again. A key sent at 0s is too old at 16s and still waits. Answering 2 clears keys 1 and 2,
    // and the next key is 3, as numbers are not used again.
    const Story stories[] = {
        {"found not responding: a held press runs its shortcut and still waits",
         {load(), send(kReloadDown), send(kReloadUp)},
         hang(),
         due({1}),
         {1, 2}},
        {"... once",
         {load(), send(kReloadDown), send(kReloadUp), hang()},
         hang(5s),
         due({}),
         {1, 2}},
        {"the process ends: the held press runs its shortcut, and nothing waits",
         {load(), send(kReloadDown), send(kReloadUp)},
         end(),
         due({1})},
        {"... not a second time after the hang",
         {load(), send(kReloadDown), hang()},
         end(),
         due({})},
        {"every held press, in the order they came",
         {load(), send(kReloadDown), send(kReloadUp), send(kQuitDown), send(kQuitUp)},
         end(),
         due({1, 3})},
        {"a press held past the stale limit is no shortcut",
         {load(), send(kReloadDown, 0s)},
         hang(16s),
         due({}),
         {1}},
        {"the page answered the keys up to its probe: only the later ones run",
         {load(), send(kReloadDown), send(kReloadUp), probe(), answer(2), send(kQuitDown)},
         hang(),
         due({3}),
         {3}},
        {"a probe cancelled: the presses up to it run and are forgotten, later ones wait",
         {load(), send(kReloadDown), send(kQuitDown), probe()},
         cancel(1),
         due({1}),
         {2}},
        {"a cancelled probe after the process ended: nothing more",
         {load(), send(kReloadDown), probe(), end()},
         cancel(1),
         due({})},
        {"a key sent while no process runs is dropped by WebKit, not held",
         {send(kReloadDown)},
         end(),
         due({})},
        {"... also after the process ended", {load(), end(), send(kQuitDown)}, hang(), due({})},
        {"a process that started again holds keys again",
         {load(), end(), load(), send(kQuitDown)},
         hang(),
         due({1}),
         {1}},
    };
    for (const auto& story : stories) tell(story);
}

TEST(KeyRoute, OneProbeAtATimeForTheOldestKeyWaiting) {
    // A probe blocks the next one until it is settled, and an answer is not the only way to settle
    // it. In the fourth story the probe for key 1 gets no answer, but the returned release clears
    // keys 1 and 2 and the probe with them, so the next is for 3. Cancelling the probe for 1
    // likewise lets the one for 2 go out.
    const Story stories[] = {
        {"the first key held", {load(), send(kReloadDown)}, probe(), probeFor(1), {1}},
        {"none while one is on its way",
         {load(), send(kReloadDown), probe(), send(kReloadUp)},
         probe(),
         probeFor({}),
         {1, 2}},
        {"the next once it is answered",
         {load(), send(kReloadDown), probe(), send(kReloadUp), answer(1)},
         probe(),
         probeFor(2),
         {2}},
        {"the oldest left after the page gave a key back",
         {load(), send(kReloadDown), probe(), send(kReloadUp), send(kQuitDown), arrive(kReloadUp)},
         probe(),
         probeFor(3),
         {3}},
        {"none when nothing waits", {load()}, probe(), probeFor({})},
        {"none to a page without a process, which a message would start",
         {load(), send(kReloadDown), end()},
         probe(),
         probeFor({})},
        {"a probe cancelled makes way for the next",
         {load(), send(kReloadDown), send(kQuitDown), probe(), cancel(1)},
         probe(),
         probeFor(2),
         {2}},
    };
    for (const auto& story : stories) tell(story);
}

}  // namespace
}  // namespace quovan::gtk
