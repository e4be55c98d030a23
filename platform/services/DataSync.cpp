/*
 * Keeps one handler in a function-local static, built on first use; with none set, a word does
 * nothing.
 */
#include "platform/services/DataSync.h"

#include <utility>

namespace sk {
namespace {
std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void DataSync::SetHandler(std::function<void()> handler) {
    Handler() = std::move(handler);
}

void DataSync::Written() {
    if (Handler()) Handler()();
}

}  // namespace sk
