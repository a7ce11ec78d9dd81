// Colour texts: any text gives a colour with channels in 0...1.
#include "Support/ColorHex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const purslet::Color color =
        purslet::Color::fromHex(std::string_view(reinterpret_cast<const char*>(data), size));
    for (double channel : {color.red, color.green, color.blue, color.opacity})
        if (!(channel >= 0.0 && channel <= 1.0))
            std::abort();
    return 0;
}
