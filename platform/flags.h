#pragma once
// A set of flags of an enumeration whose enumerators are single bits: typed, so that a set of one
// kind cannot be handed where another is wanted, and with the bits' values as the platform gives
// them.

#include <type_traits>

namespace quovan::platform {

template <typename Flag>
class Flags {
  public:
    using Bits = std::underlying_type_t<Flag>;

    constexpr Flags() = default;
    constexpr Flags(Flag flag) : bits_(static_cast<Bits>(flag)) {}  // NOLINT: a flag is a set

    constexpr bool has(Flag flag) const { return (bits_ & static_cast<Bits>(flag)) != 0; }
    constexpr Bits bits() const { return bits_; }

    friend constexpr Flags operator|(Flags a, Flags b) { return Flags(a.bits_ | b.bits_); }
    friend constexpr bool operator==(Flags, Flags) = default;

  private:
    constexpr explicit Flags(Bits bits) : bits_(bits) {}
    Bits bits_ = 0;
};

}  // namespace quovan::platform
