#include "app/Headless.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "app/Bot.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/replay/ReplayRecorder.h"
#include "platform/ui/RectTransform.h"

namespace app {
std::optional<sk::Vec2> ScreenPointOf(const std::string& name) {
    if (!sk::Engine::HasCurrent() || !sk::Engine::Current().ActiveScene()) return std::nullopt;
    sk::GameObject* o = sk::Engine::Current().ActiveScene()->Find(name);
    if (!o || !o->ActiveInHierarchy()) return std::nullopt;
    if (auto* rect = o->GetComponent<sk::RectTransform>()) return rect->ScreenRect().Center();
    sk::Camera* cam = sk::Camera::Main();
    if (!cam) return std::nullopt;
    sk::Vec3 p = cam->WorldToScreenPoint(o->transform().Position());
    if (p.z <= 0.f) return std::nullopt;
    return sk::Vec2{p.x, p.y};
}

ScriptPlayer::ScriptPlayer(const std::vector<ScriptCommand>& script, std::string scriptName,
                           std::ostream& out)
    : m_Script(script), m_Name(std::move(scriptName)), m_Out(out) {}

bool ScriptPlayer::Feed(double t, std::string& error) {
    auto& input = sk::Input::Get();
    // Commands due by this frame's start; a tiny slack keeps "at 1.0" on frame 60.
    while (m_Next < m_Script.size() && m_Script[m_Next].time <= t + 1e-9) {
        const ScriptCommand& c = m_Script[m_Next++];
        switch (c.kind) {
            case ScriptCommand::Kind::Key:
                input.PressKey(c.key);
                break;
            case ScriptCommand::Kind::Tap:
            case ScriptCommand::Kind::TapObject: {
                sk::Vec2 p = c.from;
                if (c.kind == ScriptCommand::Kind::TapObject) {
                    auto found = ScreenPointOf(c.object);
                    if (!found) {
                        std::ostringstream e;
                        e << m_Name << ":" << c.line << ": no active object named '" << c.object
                          << "' on screen at " << t << " s";
                        error = e.str();
                        return false;
                    }
                    p = *found;
                }
                int id = m_NextFinger++;
                input.FingerDown(id, p);
                input.FingerUp(id, p);
                break;
            }
            case ScriptCommand::Kind::Drag: {
                int id = m_NextFinger++;
                input.FingerDown(id, c.from);
                m_Drags.push_back({id, t, c.duration, c.from, c.to});
                break;
            }
            case ScriptCommand::Kind::Dump:
                m_Out << DumpText(DumpState(t)) << "\n";
                if (OnDump) OnDump();
                break;
        }
    }
    for (auto it = m_Drags.begin(); it != m_Drags.end();) {
        float k = it->duration > 0.f ? static_cast<float>((t - it->start) / it->duration) : 1.f;
        if (k >= 1.f) {
            input.FingerMove(it->finger, it->to);
            input.FingerUp(it->finger, it->to);
            it = m_Drags.erase(it);
        } else {
            input.FingerMove(it->finger, it->from + (it->to - it->from) * k);
            ++it;
        }
    }
    return true;
}

int RunHeadless(Game& game, const std::vector<ScriptCommand>& script, std::ostream& out, std::ostream& err,
                long long levelFrameCap) {
    sk::Engine& engine = game.engine();
    const Options& o = game.options();
    engine.Module<sk::Input>();
    std::optional<Bot> bot;
    if (o.Bot) bot.emplace(o.BotLevels, o.BotUpgrades);
    ScriptPlayer player(script, o.Script ? o.Script->string() : "script", out);
    // A recording notes where the script printed its dumps, so that its replay prints them too.
    if (auto* recorder = engine.FindModule<sk::ReplayRecorder>())
        player.OnDump = [recorder] { recorder->MarkDump(); };

    // Without --frames a script runs until its last line (and its drags) are done, the bot
    // until it has finished; a bare run has a fixed length.
    const bool frameLimited = o.Frames.has_value() || (script.empty() && !bot);
    const long long maxFrames = o.Frames ? *o.Frames : kDefaultHeadlessFrames;
    // The bot's own stop is a safety cap too: a level that never ends is a failure. The cap
    // counts from the last outcome, so a long campaign is not cut short.
    const long long safetyFrames = levelFrameCap;
    long long capFrom = 0;
    size_t outcomes = 0;

    int exitCode = 0;
    for (long long frame = 0;; ++frame) {
        double t = frame * static_cast<double>(kHeadlessFrame);
        if (frameLimited && frame >= maxFrames) break;
        if (bot && bot->Results().size() != outcomes) {
            outcomes = bot->Results().size();
            capFrom = frame;
        }
        if (!frameLimited) {
            if (bot && !bot->Step()) break;
            if (!bot && player.Done()) break;
            if (frame - capFrom >= safetyFrames) {
                err << "sinkhole: the run did not finish within " << safetyFrames << " frames"
                    << (bot ? " of one level" : "") << "\n";
                exitCode = 1;
                break;
            }
        } else if (bot) {
            bot->Step();
        }
        std::string error;
        if (!player.Feed(t, error)) {
            err << "sinkhole: " << error << "\n";
            exitCode = 1;
            break;
        }
        engine.Frame(kHeadlessFrame);
    }
    // A balance run that did not see the outcomes it was asked for has failed, also when
    // --frames ran out first.
    if (bot && exitCode == 0 && static_cast<int>(bot->Results().size()) < o.BotLevels) {
        err << "sinkhole: the bot saw " << bot->Results().size() << " of " << o.BotLevels
            << " level outcomes\n";
        exitCode = 1;
    }
    double end = static_cast<double>(engine.FrameCount()) * kHeadlessFrame;
    out << DumpText(DumpState(end)) << "\n";
    return exitCode;
}

}  // namespace app
