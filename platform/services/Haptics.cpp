/*
 * Counts each impact before calling the backend, so the count grows even with none installed;
 * resetting the count leaves the backend in place.
 */
#include "platform/services/Haptics.h"

namespace sk {
namespace {
int g_Count = 0;
std::function<void()>& Backend() {
    static std::function<void()> backend;
    return backend;
}
}  // namespace

void Haptics::MediumImpact() {
    ++g_Count;
    if (auto& b = Backend()) b();
}
int Haptics::ImpactCount() {
    return g_Count;
}
void Haptics::ResetCount() {
    g_Count = 0;
}
void Haptics::SetBackend(std::function<void()> mediumImpact) {
    Backend() = std::move(mediumImpact);
}

}  // namespace sk
