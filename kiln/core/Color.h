// Colours in bytes (Color3B, Color4B) and in floats 0..1 (Color4F), and the blend factor pairs.
#pragma once

#include <cstdint>

namespace kiln {

// Declared ahead so Color3B can declare conversions from the types below. Their bodies follow all
// three structs.
struct Color4B;
struct Color4F;

struct Color3B {
    uint8_t r = 0, g = 0, b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
    // Both conversions drop alpha. The Color4F one rounds through colorChannelToByte.
    constexpr explicit Color3B(const Color4B& c);
    constexpr explicit Color3B(const Color4F& c);

    // Defined after the struct as inline constexpr so they can be used in constant expressions.
    static const Color3B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;

    constexpr bool operator==(const Color3B& c) const { return r == c.r && g == c.g && b == c.b; }
    constexpr bool operator!=(const Color3B& c) const { return !(*this == c); }
    // Equal only when the channels match and c is fully opaque.
    constexpr bool operator==(const Color4B& c) const;
    constexpr bool operator!=(const Color4B& c) const { return !(*this == c); }
};

struct Color4B {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Alpha defaults to 255, fully opaque.
    constexpr explicit Color4B(const Color3B& c, uint8_t aa = 255) : r(c.r), g(c.g), b(c.b), a(aa) {}
    // Each channel, alpha included, goes through colorChannelToByte.
    constexpr explicit Color4B(const Color4F& c);

    static const Color4B WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;

    constexpr bool operator==(const Color4B& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color4B& c) const { return !(*this == c); }
};

struct Color4F {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Each byte channel / 255.
    constexpr explicit Color4F(const Color3B& c, float aa = 1.0f)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(aa)
    {}
    // Exact division, so byte 255 becomes 1.0 and byte 0 becomes 0.0.
    constexpr explicit Color4F(const Color4B& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

    static const Color4F WHITE, YELLOW, GREEN, BLUE, RED, MAGENTA, BLACK, ORANGE, GRAY;

    constexpr bool operator==(const Color4F& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color4F& c) const { return !(*this == c); }
};

// A float channel as a byte: clamped to 0..1 (NaN gives 0), times 255, rounded to nearest, so
// that every byte survives the trip through Color4F.
constexpr uint8_t colorChannelToByte(float v)
{
    // The + 0.5 rounds rather than truncates. Byte 128 becomes 128 / 255 ≈ 0.50196, and 0.50196 ×
    // 255 + 0.5 = 128.5 truncates back to 128. NaN fails v > 0 and gives 0.
    return v > 0.0f ? (v < 1.0f ? static_cast<uint8_t>(v * 255.0f + 0.5f) : uint8_t{255}) : uint8_t{0};
}

// A plain channel copy; alpha is dropped.
constexpr Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}
constexpr Color3B::Color3B(const Color4F& c)
    : r(colorChannelToByte(c.r)), g(colorChannelToByte(c.g)), b(colorChannelToByte(c.b))
{}
constexpr Color4B::Color4B(const Color4F& c)
    : r(colorChannelToByte(c.r)), g(colorChannelToByte(c.g)), b(colorChannelToByte(c.b)), a(colorChannelToByte(c.a))
{}

// A Color4B whose alpha is below 255 never equals a Color3B.
constexpr bool Color3B::operator==(const Color4B& c) const { return r == c.r && g == c.g && b == c.b && c.a == 255; }
// Free overloads so the comparison also works with the Color4B on the left.
constexpr bool operator==(const Color4B& a, const Color3B& b) { return b == a; }
constexpr bool operator!=(const Color4B& a, const Color3B& b) { return !(b == a); }

inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
// Byte 166 agrees with Color4F::GRAY: 0.65 × 255 + 0.5 = 166.25, which truncates to 166.
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

// Every byte constant is opaque (alpha 255).
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::MAGENTA{255, 0, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::ORANGE{255, 127, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

// Every float constant has alpha 1.
inline constexpr Color4F Color4F::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::ORANGE{1.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1.0f};

// A source and destination blend factor, as OpenGL enum values.
struct BlendFunc {
    // Zero-initialised, so a default BlendFunc is {GL_ZERO, GL_ZERO}.
    uint32_t src = 0;
    uint32_t dst = 0;

    static const BlendFunc DISABLE;                 // GL_ONE, GL_ZERO: blending off
    static const BlendFunc ALPHA_PREMULTIPLIED;     // GL_ONE, GL_ONE_MINUS_SRC_ALPHA
    static const BlendFunc ALPHA_NON_PREMULTIPLIED; // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA

    // Equal only when both factors match.
    constexpr bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(const BlendFunc& o) const { return !(*this == o); }
};

// The GL enum values, written out so that this header needs no GL include.
inline constexpr BlendFunc BlendFunc::DISABLE{1, 0};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{1, 0x0303};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{0x0302, 0x0303};

} // namespace kiln
