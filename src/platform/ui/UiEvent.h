#pragma once
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Log.h"

namespace korva {

// Listeners run in the order they were added. A listener may carry the name
// of the handler it stands for ("Press_Hilfe"), so tools can find the control
// bound to a handler. Listeners added or removed while the event runs take
// effect from its next run; a listener that throws is logged and the rest
// still run.
template <class... Args>
class UiEvent {
public:
    using Handler = std::function<void(Args...)>;

    void addListener(Handler handler) { addListener(std::string{}, std::move(handler)); }
    void addListener(std::string name, Handler handler) {
        if (handler) listeners_.push_back({std::move(name), std::move(handler)});
    }
    void removeAllListeners() { listeners_.clear(); }
    // Removes every listener of that name; false when there was none.
    bool removeListener(std::string_view name) {
        auto before = listeners_.size();
        std::erase_if(listeners_, [&](const Listener& l) { return l.name == name; });
        return listeners_.size() != before;
    }
    std::size_t listenerCount() const { return listeners_.size(); }
    bool hasListener(std::string_view name) const {
        for (auto& l : listeners_)
            if (l.name == name) return true;
        return false;
    }
    std::vector<std::string> listenerNames() const {
        std::vector<std::string> names;
        for (auto& l : listeners_) names.push_back(l.name);
        return names;
    }

    void invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            try {
                l.handler(args...);
            } catch (const std::exception& e) {
                Log::error("Fehler im Handler " + (l.name.empty() ? std::string("(ohne Namen)") : l.name) + ": " + e.what());
            } catch (...) {
                Log::error("Fehler im Handler " + (l.name.empty() ? std::string("(ohne Namen)") : l.name));
            }
        }
    }

private:
    struct Listener {
        std::string name;
        Handler handler;
    };
    std::vector<Listener> listeners_;
};

}  // namespace korva
