#pragma once

namespace korva::scenes {

// The names by which the app's scenes are switched to. They are keys: a typo
// here is a scene the runner refuses to load.
inline constexpr const char* kEntry = "00_Start";
inline constexpr const char* kCheckData = "01_CheckData";
inline constexpr const char* kLoadData = "02_LoadData";
inline constexpr const char* kHome = "03_Home";
inline constexpr const char* kFavoriten = "03.1_Favoriten";
inline constexpr const char* kNichtImplementiert = "03.2_NichtImplementiert";
inline constexpr const char* kRechtliches = "03.3_Rechtliches";
inline constexpr const char* kHeimwerkerblog = "03.4_Heimwerkerblog";
inline constexpr const char* kEditor = "04_EditorScene";
inline constexpr const char* kKategorien = "04.1_Kategorien";

}  // namespace korva::scenes
