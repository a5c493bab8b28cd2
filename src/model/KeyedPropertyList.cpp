#include "model/KeyedPropertyList.h"

#include <span>

#include "model/RC4.h"

namespace orv {

std::optional<std::string> keyedDataForData(std::string_view bytes, bool /*encode*/, const KeyedPropertyListKey& key) {
    if (bytes.empty())
        return std::nullopt;
    std::string out(bytes);
    RC4 cipher(key);
    cipher.apply(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    return out;
}

}  // namespace orv
