#pragma once
#include "platform/engine/Component.h"

namespace korva {

// Clips everything below its object to the object's rectangle (screen-aligned
// bounds), both in drawing and in hit tests. A scroll view's viewport has one.
class RectMask : public Cloneable<RectMask> {};

}  // namespace korva
