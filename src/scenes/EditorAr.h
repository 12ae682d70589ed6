#pragma once

namespace korva {

class Scene;
struct EditorSceneParts;

// The AR side of "04_EditorScene": the AR camera (the room or the camera
// feed behind the patch), the plane finder's hit tests bound to the plane
// manager, the anchor stage the patch is placed on, the touch gestures, the
// mode label and the screenshot capture bound to the "Screenshot" button.
// Without an AR layer in the services the editor keeps its fixed camera.
class EditorAr {
public:
    static constexpr const char* kExtensionKey = "ar";
    static constexpr const char* kManagerName = "Ground Plane";
    static constexpr const char* kStageName = "Ground Plane Stage";
    static constexpr const char* kAugmentationName = "Placement Augmentation";
    static constexpr const char* kModeLabelName = "Instructions";
    static constexpr const char* kHintName = "Anleitung";
    static constexpr const char* kScreenshotName = "Screenshot_Skript";
    static constexpr const char* kNoteName = "Screenshot Hinweis";

    static void registerExtension();
    static void extend(Scene& scene, EditorSceneParts& parts);
};

}  // namespace korva
