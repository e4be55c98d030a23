#pragma once
#include <memory>

namespace sk {
class AudioClip;
using AudioClipPtr = std::shared_ptr<AudioClip>;
}  // namespace sk

// The game's sound effects, synthesized in code: short and easy to tell apart. Each is built once
// per process and shared (clips are immutable).
namespace GameClips {
// A unit falls into the hole: a quick falling blip ("Swallow").
sk::AudioClipPtr Swallow();
// The hole grows: a rising sweep with a sparkle ("HoleResize").
sk::AudioClipPtr HoleResize();
// A unit is thrown to the fight: a whoosh of filtered noise ("Throw").
sk::AudioClipPtr Throw();
// Money comes in: a two-note coin chime ("Income").
sk::AudioClipPtr Income();
// The eat sound: a short soft pop ("Eat").
sk::AudioClipPtr Eat();
// Background loops for the music manager ("DefaultBGM", "CoinBGM").
sk::AudioClipPtr DefaultMusic();
sk::AudioClipPtr CoinMusic();
}  // namespace GameClips
