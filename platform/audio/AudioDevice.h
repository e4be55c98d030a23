#pragma once
// The sound room (platform/audio). Offers: clips (loaded or synthesised), sources with pitch,
// gain, loop and 3D position, the listener, and this device that mixes them through OpenAL Soft.
// Depends on: platform/core, OpenAL. Limits: silence is always a valid outcome (no device, or
// silent on request); sources keep their state in game time and never wait on the device.

// The sound output: OpenAL Soft when a device opens, silence otherwise (no sound card, an engine
// made without sound output, or SetForceSilent). Sources keep their game-time state either way; the device
// only mirrors them to OpenAL once per frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"
#include "platform/core/Object.h"

namespace sk {

class AudioSource;

class AudioDevice : public EngineModule {
public:
    explicit AudioDevice(Engine& engine);
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Process-wide: devices created from now on stay silent, as an engine's own does when its
    // config says no sound output.
    static void SetForceSilent(bool silent);
    static bool ForceSilent();

    // True when OpenAL is open and sound is being mixed.
    bool IsOpen() const;
    const std::string& DeviceName() const { return m_DeviceName; }

    // Most OpenAL sources used at once; sounds beyond it play silently (state still kept).
    static constexpr int kMaxVoices = 32;
    int ActiveVoices() const;     // sources playing through OpenAL now
    int PooledSources() const;    // OpenAL sources created (in use or free)
    int UploadedBuffers() const;  // clips uploaded once each

    // Makes a clip ready to sound before it is first played, a step a frame: its samples made
    // (no device needed), then, once a device of this engine is open, uploaded, and a few spare
    // sources made with it (what was asked before the device opened, all as it opens). A clip's
    // first play then costs what any later one does, instead of a frame that makes, uploads and
    // wires it all at once. Opens no device (a page may make one only at the player's first
    // gesture); nothing for an engine without sound output.
    static void Prepare(Engine& engine, AudioClipPtr clip);
    // Sources made ahead for the first sounds (a new source's first sound sets up its mixing).
    static constexpr int kSpareSources = 6;
    // Engine-facing: one step of what is prepared that needs this device. False: none left.
    bool PrepareStep();

    // Mirrors sources and the listener to OpenAL; the engine calls it at the end of every frame.
    void EndFrame() override;
    void SceneUnloaded() override;

private:
    friend class AudioSource;
    // Called by sources: they changed (play, stop, settings) or are going away.
    void Touch(AudioSource& source);
    void Forget(AudioSource& source);
    void Sync();

    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    std::string m_DeviceName;
};

}  // namespace sk
