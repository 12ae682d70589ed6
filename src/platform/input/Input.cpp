/*
 * Turns raw input events into a state that stays fixed for a frame. The event methods only append
 * to a queue; applyEvents, run at the start of the input phase, clears what belonged to the last
 * frame and replays the queue in order. When an event would hide a change already made to the same
 * finger or mouse button, it and everything behind it wait for the next call. Components therefore
 * see each press and release in a frame of its own.
 */
#include "Input.h"

#include <algorithm>

namespace korva {

void Input::touchDown(int id, glm::vec2 pos) { queue_.push_back(Event{Kind::TouchDown, id, pos, false, 0, {}}); }
void Input::touchMove(int id, glm::vec2 pos) { queue_.push_back(Event{Kind::TouchMove, id, pos, false, 0, {}}); }
void Input::touchUp(int id, glm::vec2 pos) { queue_.push_back(Event{Kind::TouchUp, id, pos, false, 0, {}}); }
void Input::mouseMove(glm::vec2 pos) { queue_.push_back(Event{Kind::MouseMove, 0, pos, false, 0, {}}); }
void Input::mouseButton(int button, bool down) { queue_.push_back(Event{Kind::MouseButton, button, {}, down, 0, {}}); }
void Input::mouseWheel(float delta) { queue_.push_back(Event{Kind::Wheel, 0, {}, false, delta, {}}); }
void Input::key(const std::string& name, bool down) { queue_.push_back({Kind::Key, 0, {}, down, 0, name}); }

Touch* Input::findTouch(int id) {
    for (auto& t : touches_)
        if (t.fingerId == id) return &t;
    return nullptr;
}

void Input::beforeUpdate(Engine&) { applyEvents(); }

void Input::applyEvents() {
    // Touches that ended last frame are gone now; the rest rest until moved.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    // These four describe one frame only, while buttons_, keys_ and mouse_ carry over.
    buttonsDown_ = {};
    buttonsUp_ = {};
    wheel_ = 0;
    keysDown_.clear();

    std::set<int> changed;  // fingers and buttons that already changed this frame
    std::set<int> buttonsChanged;
    std::deque<Event> later;
    while (!queue_.empty()) {
        Event e = std::move(queue_.front());
        queue_.pop_front();
        switch (e.kind) {
            case Kind::TouchDown:
            case Kind::TouchUp:
            case Kind::TouchMove: {
                Touch* t = findTouch(e.id);
                bool phaseChange = e.kind != Kind::TouchMove;
                // A second event for a finger is applied in the same frame only if it is a move
                // following a move. Down, move and up queued together therefore take three frames:
                // Began, then Moved, then Ended.
                if (changed.count(e.id) && (phaseChange || (t && t->phase != TouchPhase::Moved))) {
                    later.push_back(std::move(e));
                    // Keep the order of this finger's events intact.
                    while (!queue_.empty()) {
                        later.push_back(std::move(queue_.front()));
                        queue_.pop_front();
                    }
                    // Leaves the switch only; the loop ends because the queue has just been
                    // emptied.
                    break;
                }
                if (e.kind == Kind::TouchDown) {
                    // A down for a finger that is already touching counts as a move, so no second
                    // entry with the same id appears.
                    if (t) {
                        t->deltaPosition = e.pos - t->position;
                        t->position = e.pos;
                        t->phase = TouchPhase::Moved;
                    } else {
                        touches_.push_back({e.id, TouchPhase::Began, e.pos, {}});
                    }
                } else if (e.kind == Kind::TouchMove) {
                    // A move or up for an unknown finger is dropped and does not mark the finger
                    // as changed.
                    if (!t) break;
                    // Moves within a frame add up: from x 10 to 13 and then to 15 gives a delta of
                    // 5.
                    t->deltaPosition += e.pos - t->position;
                    t->position = e.pos;
                    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
                } else {
                    if (!t) break;
                    t->deltaPosition += e.pos - t->position;
                    t->position = e.pos;
                    // The touch stays in the list for this frame so components can see the end;
                    // the next call removes it.
                    t->phase = TouchPhase::Ended;
                }
                changed.insert(e.id);
                break;
            }
            case Kind::MouseMove: mouse_ = e.pos; break;
            case Kind::MouseButton: {
                // Other button numbers are dropped, as they would index outside the three-element
                // arrays.
                if (e.id < 0 || e.id > 2) break;
                if (buttonsChanged.count(e.id)) {
                    later.push_back(std::move(e));
                    while (!queue_.empty()) {
                        later.push_back(std::move(queue_.front()));
                        queue_.pop_front();
                    }
                    break;
                }
                auto b = static_cast<std::size_t>(e.id);
                // Repeating the state a button already has sets no edge and does not use up its
                // one change per frame.
                if (buttons_[b] != e.down) {
                    buttons_[b] = e.down;
                    (e.down ? buttonsDown_ : buttonsUp_)[b] = true;
                    buttonsChanged.insert(e.id);
                }
                break;
            }
            case Kind::Wheel: wheel_ += e.amount; break;
            case Kind::Key:
                if (e.down) {
                    // Only a key not yet held counts as pressed, so key repeat gives no new press.
                    // Keys are not deferred: a press and release in one frame leave keyPressed
                    // true and keyHeld false.
                    if (!keys_.count(e.key)) keysDown_.insert(e.key);
                    keys_.insert(e.key);
                } else {
                    keys_.erase(e.key);
                }
                break;
        }
    }
    // queue_ is empty here, so the swap leaves just the deferred events waiting, in their old
    // order.
    queue_.swap(later);
}

}  // namespace korva
