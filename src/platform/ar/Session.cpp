/*
 * Passes each component update on to the AR engine, if any.
 */
#include "Session.h"

#include "Engine.h"
#include "platform/engine/Engine.h"

namespace korva::ar {

void Session::Update() {
    if (ar::Engine* ar = engine().services().ar) ar->update(engine());
}

}  // namespace korva::ar
