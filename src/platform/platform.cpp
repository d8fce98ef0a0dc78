/*
 * Keeps the current platform as a plain pointer, which it never deletes.
 */
#include "platform/platform.hpp"

#include <utility>

namespace {
Platform* current = nullptr;
}

Platform* CurrentPlatform() { return current; }
Platform* SetPlatform(Platform* platform) { return std::exchange(current, platform); }
