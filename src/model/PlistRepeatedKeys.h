#pragma once
// Readers collect a dictionary's entries in file order and build the dictionary in one go. A key
// seen again keeps its first place and takes the later value; this finds such keys without
// giving every dictionary a lookup structure of its own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Scratch space a reader keeps from one dictionary to the next.
struct RepeatedKeyScratch {
    std::vector<std::uint8_t> repeated;  // per entry: its value went to an earlier entry
    std::vector<std::uint32_t> seen;     // hash set of entry positions
};

// keyAt(i) gives the key of entry i; moveValue(from, to) moves entry from's value to entry to.
// Afterwards scratch.repeated[i] is set for every entry to skip. Returns the number of entries
// with a key of their own.
template <class KeyAt, class MoveValue>
std::size_t markRepeatedKeys(std::size_t n, KeyAt keyAt, MoveValue moveValue, RepeatedKeyScratch& scratch) {
    auto& repeated = scratch.repeated;
    repeated.assign(n, 0);
    std::size_t distinct = n;
    auto merge = [&](std::size_t earlier, std::size_t i) {
        moveValue(i, earlier);
        repeated[i] = 1;
        --distinct;
    };
    // A few keys are compared pairwise; that is cheaper than hashing them.
    if (n <= 8) {
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (!repeated[j] && keyAt(j) == keyAt(i)) {
                    merge(j, i);
                    break;
                }
        return distinct;
    }
    std::size_t size = 64;
    while (size < 2 * n)
        size <<= 1;
    scratch.seen.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view key = keyAt(i);
        std::size_t slot = std::hash<std::string_view>{}(key) & mask;
        while (scratch.seen[slot] && keyAt(scratch.seen[slot] - 1) != key)
            slot = (slot + 1) & mask;
        if (scratch.seen[slot])
            merge(scratch.seen[slot] - 1, i);
        else
            scratch.seen[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return distinct;
}

}  // namespace orv
