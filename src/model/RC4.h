#pragma once
// The RC4 stream cipher: a keystream from a key of 1 to 256 bytes, XORed over the data. The
// same call enciphers and deciphers. Kept only to read and write files of the keyed form; it
// is not a protection worth the name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orv {

class RC4 {
public:
    // An empty key, or one longer than 256 bytes, is a programming error.
    explicit RC4(std::span<const std::uint8_t> key);

    // XORs the next bytes of the keystream over data, in place.
    void apply(std::span<std::uint8_t> data);
    // Passes over count bytes of the keystream.
    void discard(std::size_t count);

private:
    std::uint8_t next();

    std::array<std::uint8_t, 256> state_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

}  // namespace orv
