// Precompiled for every test program: the heavy third-party and standard
// headers nearly every test includes. Only headers whose meaning does not
// depend on macros a test file might set belong here.
#pragma once
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
