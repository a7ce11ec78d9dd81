#pragma once

#include <array>
#include <string>
#include <string_view>

namespace purslet {

// An sRGB colour, channels 0.0-1.0.
struct Color {
    double red = 0.5;
    double green = 0.5;
    double blue = 0.5;
    double opacity = 1.0;

    bool operator==(const Color&) const = default;

    // Color(hex:): trims non-alphanumerics (Unicode letters and digits count) at both ends,
    // skips an optional 0x, reads hex digits up to the first other character (saturating past
    // 64 bits); 6 characters (user-perceived characters, not bytes) give RGB, 8 give RGBA, any
    // other count a mid grey. Never fails.
    [[nodiscard]] static Color fromHex(std::string_view text);
    // "#RRGGBBAA" (the form QML's color type reads as #AARRGGBB is produced by the app layer).
    [[nodiscard]] std::string rgbaHex() const;

    [[nodiscard]] static Color appAccent(); // #0D9488
};

// The adaptive interface colours (grouped background, secondary grouped background, secondary
// fill, tertiary fill) in light or dark appearance.
struct InterfaceColors {
    Color background;
    Color card;
    Color fill;
    Color tertiaryFill;
};
[[nodiscard]] const InterfaceColors& interfaceColors(bool dark);

namespace Palette {
// The ten colours the category editor offers, in order.
inline constexpr std::array<std::string_view, 10> colors{"#0D9488", "#F97316", "#3B82F6", "#8B5CF6",
                                                         "#EF4444", "#EC4899", "#10B981", "#06B6D4",
                                                         "#EAB308", "#64748B"};
} // namespace Palette

} // namespace purslet
