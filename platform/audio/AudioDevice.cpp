#include "platform/audio/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

namespace sk {

namespace {

bool g_ForceSilent = false;
// The context this room made current last (it is the only one that makes any current): each
// frame's sync makes its own current only when another engine's is (on the web every OpenAL
// call crosses into the page's script).
ALCcontext* g_Current = nullptr;

void MakeCurrent(ALCcontext* context) {
    if (context == g_Current) return;
    alcMakeContextCurrent(context);
    g_Current = context;
}

// The clips asked to be prepared, of every engine (clips are shared across the process), in
// the order asked.
std::vector<std::weak_ptr<AudioClip>>& ClipsToPrepare() {
    static std::vector<std::weak_ptr<AudioClip>> clips;
    return clips;
}

// One step of preparation at the end of each frame: a clip's samples, else whatever the open
// device has left to do with the clips, until all is done.
class ClipPreparer : public EngineModule {
public:
    explicit ClipPreparer(Engine& engine) : m_Engine(&engine) {}
    void EndFrame() override {
        const auto& clips = ClipsToPrepare();
        if (m_Made < clips.size()) {
            if (AudioClipPtr clip = clips[m_Made++].lock()) (void)clip->Samples();
            return;
        }
        if (m_DeviceDone) return;
        if (AudioDevice* device = m_Engine->FindModule<AudioDevice>(); device && device->IsOpen())
            m_DeviceDone = !device->PrepareStep();
    }
    void Asked() { m_DeviceDone = false; }

private:
    Engine* m_Engine;
    size_t m_Made = 0;  // the clips whose samples this engine has made
    bool m_DeviceDone = false;
};

}  // namespace

struct AudioDevice::Impl {
    Engine* engine = nullptr;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;

    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint id = 0;
    };
    std::unordered_map<const AudioClip*, Buffer> buffers;
    // A source's parameters as last given to it. On the web each OpenAL call is a call into the
    // page's script, so a frame sends only what changed, and a source taken from the pool keeps
    // what it was given before.
    struct Sent {
        bool valid = false;  // false: nothing sent to this source yet
        bool loop = false;
        float gain = 0.f, pitch = 0.f, reference = 0.f, maxDistance = 0.f;
        Vec3 position{0.f};
    };
    struct Pooled {
        ALuint id;
        Sent sent;
    };
    std::vector<Pooled> freeSources;
    int createdSources = 0;
    bool warnedFull = false;
    float listenerGain = -1.f;  // as last sent to this context's listener; -1 never
    size_t uploaded = 0;        // the prepared clips (ClipsToPrepare) this device has uploaded
    bool soundStarted = false;  // this frame's sync started a sound

    struct Voice {
        Ref<AudioSource> source;
        ALuint al = 0;        // 0: no OpenAL source (silent, or the pool was full)
        uint64_t playId = 0;  // the Play this voice is sounding
        const AudioClip* clip = nullptr;
        Sent sent;
    };
    std::unordered_map<AudioSource*, Voice> voices;
    // Insertion order, so every frame visits voices in the same order.
    std::vector<AudioSource*> order;

    bool open() const { return context != nullptr; }

    ALuint BufferFor(const AudioClipPtr& clip) {
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) {
            if (auto alive = it->second.clip.lock(); alive == clip) return it->second.id;
            // The address was reused by a new clip: the old buffer is stale.
            alDeleteBuffers(1, &it->second.id);
            buffers.erase(it);
        }
        std::vector<int16_t> pcm(clip->Samples().size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(clip->Samples()[i], -1.f, 1.f) * 32767.f));
        ALuint id = 0;
        alGetError();
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) return 0;
        // An empty clip still needs valid data for OpenAL.
        if (pcm.empty()) pcm.push_back(0);
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     clip->SampleRate());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &id);
            return 0;
        }
        buffers[clip.get()] = {clip, id};
        return id;
    }

    // Frees buffers of clips nobody holds any more; no voice can be using them.
    void SweepBuffers() {
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.id);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A source for a voice, and in `sent` what it has been given (nothing, for a new one).
    ALuint AcquireSource(Sent& sent) {
        sent = Sent{};
        if (!freeSources.empty()) {
            const Pooled p = freeSources.back();
            freeSources.pop_back();
            sent = p.sent;
            return p.id;
        }
        if (createdSources >= kMaxVoices) {
            if (!warnedFull) {
                warnedFull = true;
                Log::Warn("AudioDevice: more than " + std::to_string(kMaxVoices) +
                          " sounds at once; the extra ones are not heard");
            }
            return 0;
        }
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return 0;
        ++createdSources;
        return s;
    }

    void ReleaseVoice(Voice& v) {
        if (v.al) {
            alSourceStop(v.al);
            alSourcei(v.al, AL_BUFFER, 0);
            freeSources.push_back({v.al, v.sent});
            v.al = 0;
            v.sent.valid = false;
        }
    }

    // The source's looping, gain, pitch, distances and place (relative to the listener), each
    // sent when it differs from what the source has.
    static void Send(Voice& v, bool loop, float gain, float pitch, float reference, float maxDistance,
                     Vec3 position) {
        Sent& s = v.sent;
        const bool all = !s.valid;
        if (all) alSourcei(v.al, AL_SOURCE_RELATIVE, AL_TRUE);
        if (all || s.loop != loop) alSourcei(v.al, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (all || s.gain != gain) alSourcef(v.al, AL_GAIN, gain);
        if (all || s.pitch != pitch) alSourcef(v.al, AL_PITCH, pitch);
        if (all || s.reference != reference) alSourcef(v.al, AL_REFERENCE_DISTANCE, reference);
        if (all || s.maxDistance != maxDistance) alSourcef(v.al, AL_MAX_DISTANCE, maxDistance);
        if (all || s.position != position) alSource3f(v.al, AL_POSITION, position.x, position.y, position.z);
        s = {true, loop, gain, pitch, reference, maxDistance, position};
    }

    void Drop(AudioSource* key) {
        auto it = voices.find(key);
        if (it == voices.end()) return;
        ReleaseVoice(it->second);
        voices.erase(it);
        std::erase(order, key);
    }
};

AudioDevice::AudioDevice(Engine& engine) : m_Impl(std::make_unique<Impl>()) {
    m_Impl->engine = &engine;
    if (!engine.config().soundOutput || g_ForceSilent) {
        m_DeviceName = "silent (sound off)";
        return;
    }
    m_Impl->device = alcOpenDevice(nullptr);
    if (m_Impl->device) m_Impl->context = alcCreateContext(m_Impl->device, nullptr);
    if (m_Impl->context && alcMakeContextCurrent(m_Impl->context)) {
        g_Current = m_Impl->context;
        const ALCchar* name = alcGetString(m_Impl->device, ALC_DEVICE_SPECIFIER);
        m_DeviceName = name ? name : "OpenAL";
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        // What was prepared before there was a device, all at once now: a page opens its device
        // in the player's first gesture, outside any frame, and the frames after it are play.
        while (PrepareStep()) {
        }
        return;
    }
    // No sound card is not an error for a game: run silent.
    if (m_Impl->context) alcDestroyContext(m_Impl->context);
    if (m_Impl->device) alcCloseDevice(m_Impl->device);
    m_Impl->context = nullptr;
    m_Impl->device = nullptr;
    m_DeviceName = "silent (no audio device)";
    Log::Info("AudioDevice: no audio device; sound is off");
}

AudioDevice::~AudioDevice() {
    if (!m_Impl->open()) return;
    MakeCurrent(m_Impl->context);
    for (auto& [key, v] : m_Impl->voices) m_Impl->ReleaseVoice(v);
    for (const Impl::Pooled& p : m_Impl->freeSources) alDeleteSources(1, &p.id);
    for (auto& [clip, b] : m_Impl->buffers) alDeleteBuffers(1, &b.id);
    alcMakeContextCurrent(nullptr);
    g_Current = nullptr;
    alcDestroyContext(m_Impl->context);
    alcCloseDevice(m_Impl->device);
}

void AudioDevice::SetForceSilent(bool silent) {
    g_ForceSilent = silent;
}
bool AudioDevice::ForceSilent() {
    return g_ForceSilent;
}

bool AudioDevice::IsOpen() const {
    return m_Impl->open();
}

int AudioDevice::ActiveVoices() const {
    int n = 0;
    for (auto& [key, v] : m_Impl->voices)
        if (v.al) ++n;
    return n;
}

int AudioDevice::PooledSources() const {
    return m_Impl->createdSources;
}

int AudioDevice::UploadedBuffers() const {
    return static_cast<int>(m_Impl->buffers.size());
}

void AudioDevice::Touch(AudioSource& source) {
    auto [it, inserted] = m_Impl->voices.try_emplace(&source);
    if (inserted) {
        it->second.source = Ref<AudioSource>(source);
        m_Impl->order.push_back(&source);
    }
}

void AudioDevice::Forget(AudioSource& source) {
    m_Impl->Drop(&source);
}

void AudioDevice::SceneUnloaded() {
    // Sources went with their scene; their voices must not outlive it.
    while (!m_Impl->order.empty()) m_Impl->Drop(m_Impl->order.back());
}

void AudioDevice::Prepare(Engine& engine, AudioClipPtr clip) {
    if (!clip || !engine.config().soundOutput || g_ForceSilent) return;
    // Kept in the order asked, a clip gone meanwhile left in its place (it is skipped): the
    // preparers go through the list by position.
    auto& clips = ClipsToPrepare();
    // Asked by every unit that holds the clip: a look at the owners, no count touched.
    auto same = [&clip](const std::weak_ptr<AudioClip>& c) {
        return !c.owner_before(clip) && !clip.owner_before(c);
    };
    if (std::none_of(clips.rbegin(), clips.rend(), same)) clips.push_back(clip);
    engine.Module<ClipPreparer>().Asked();
}

bool AudioDevice::PrepareStep() {
    Impl& im = *m_Impl;
    if (!im.open()) return false;
    // Not in a frame that started a sound: that one has its work already.
    if (im.soundStarted) return true;
    MakeCurrent(im.context);
    const auto& clips = ClipsToPrepare();
    if (im.uploaded < clips.size()) {
        if (AudioClipPtr clip = clips[im.uploaded++].lock()) im.BufferFor(clip);
        return true;
    }
    if (im.createdSources >= kSpareSources || im.buffers.empty()) return false;
    // A spare source, given a clip once and left free: its mixing is set up (on the web, the
    // audio nodes a source needs are made when its first clip is given).
    Impl::Sent sent;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return false;
    ++im.createdSources;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(im.buffers.begin()->second.id));
    alSourcei(source, AL_BUFFER, 0);
    im.freeSources.push_back({source, sent});
    return true;
}

void AudioDevice::EndFrame() {
    Sync();
}

void AudioDevice::Sync() {
    Impl& im = *m_Impl;

    // The listener: pose of the scene's AudioListener, or the origin. Only a device that plays
    // needs it.
    Vec3 listenerPos{0.f};
    Quat listenerRot = IdentityQuat();
    float listenerGain = 1.f;
    Scene* scene = im.open() ? im.engine->ActiveScene() : nullptr;
    if (scene) {
        if (auto* l = scene->FindObjectOfType<AudioListener>()) {
            listenerPos = l->transform().Position();
            listenerRot = l->transform().Rotation();
            listenerGain = l->EffectiveVolume();
        }
    }
    const Quat toListener = glm::inverse(listenerRot);
    if (im.open()) {
        // Another engine (tests) may have made its own context current.
        MakeCurrent(im.context);
        if (listenerGain != im.listenerGain) alListenerf(AL_GAIN, listenerGain);
        im.listenerGain = listenerGain;
    }

    std::vector<AudioSource*> finished;
    im.soundStarted = false;
    for (AudioSource* key : im.order) {
        Impl::Voice& v = im.voices[key];
        AudioSource* s = v.source.Get();
        if (!s || !s->IsPlaying()) {
            finished.push_back(key);
            continue;
        }
        if (!im.open()) continue;
        if (v.playId != s->m_PlayId || v.clip != s->Clip().get()) {
            // A new Play (or a restart): (re)start the OpenAL source at the game-time offset. A
            // source just taken is stopped already.
            const bool taken = !v.al;
            if (taken) v.al = im.AcquireSource(v.sent);
            if (!v.al) continue;
            const ALuint buffer = im.BufferFor(s->Clip());
            if (!taken) alSourceStop(v.al);
            alSourcei(v.al, AL_BUFFER, static_cast<ALint>(buffer));
            if (!v.sent.valid || v.sent.loop != s->Loop())
                alSourcei(v.al, AL_LOOPING, s->Loop() ? AL_TRUE : AL_FALSE);
            v.sent.loop = s->Loop();
            alSourcef(v.al, AL_SEC_OFFSET, s->Time());
            v.playId = s->m_PlayId;
            v.clip = s->Clip().get();
            alSourcePlay(v.al);
            im.soundStarted = true;
        }
        if (!v.al) continue;
        // Every source is placed relative to the listener: a flat sound sits at the listener
        // (0,0,0) and the spatial blend slides it towards its true place. Our +z is forward,
        // OpenAL's listener looks along -z.
        const Vec3 local = toListener * (s->transform().Position() - listenerPos) * s->SpatialBlend();
        Impl::Send(v, s->Loop(), s->Volume(), s->Pitch(), std::max(s->MinDistance, 0.001f),
                   std::max(s->MaxDistance, s->MinDistance), Vec3(local.x, local.y, -local.z));
    }
    for (AudioSource* key : finished) im.Drop(key);
    if (im.open()) im.SweepBuffers();
}

}  // namespace sk
