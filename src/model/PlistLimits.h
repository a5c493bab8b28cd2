#pragma once

#include <cstdint>

namespace orv {

// Deepest nesting of containers any reader accepts or any writer writes.
inline constexpr int kMaxPlistNestingDepth = 512;

}  // namespace orv
