#pragma once
#include <glm/glm.hpp>

namespace korva {

// Colours in the UI are red, green, blue, alpha from 0 to 1; scene layouts
// often give them in 8-bit components.
inline glm::vec4 rgba8(int r, int g, int b, int a = 255) {
    return glm::vec4(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)) / 255.0f;
}

namespace colors {
inline constexpr glm::vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 clear{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace colors

}  // namespace korva
