#pragma once
#include <memory>

#include "platform/core/Component.h"

namespace sk {
class AudioClip;
using AudioClipPtr = std::shared_ptr<AudioClip>;
}  // namespace sk

// Holds the two music clips and their volume for the scene; it starts nothing itself.
class MusicManager : public sk::Component {
public:
    sk::AudioClipPtr m_DefaultBGM;
    sk::AudioClipPtr m_CoinBGM;
    float m_BGMVolume = 1.f;
};
