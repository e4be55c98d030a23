#pragma once

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// "AudioManager" with the AudioManager and the MusicManager (given the synthesized music clips).
sk::GameObject& BuildAudio(sk::Scene& scene);

}  // namespace prefabs
