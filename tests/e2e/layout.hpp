// Expected texts, rendered in the test from the fixed-format layouts themselves, written in
// their own notation: quoted texts, nB, Iw, Fw.d, Aw and '/'. This renderer is the test's
// own (printf-based), independent of the library's formatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace e2e {

using LayoutValue = std::variant<std::int64_t, double, std::string>;

// Renders `layout`, for example (/, /, 2B, "Mean wind speed on file : ", F10.2), with the
// values for its I, F and A items in order. Every line ends in '\n'.
std::string render(std::string_view layout, const std::vector<LayoutValue>& values = {});

// Fw.d and Iw on their own (asterisks when the value does not fit).
std::string fixed_real(int w, int d, double v);
std::string fixed_int(int w, std::int64_t v);

} // namespace e2e
