// Integers as decimal text, locale-free: the digits, a leading "-" for a negative value.
#pragma once

#include <charconv>
#include <concepts>
#include <string>

namespace velqor {

// `value` in decimal ("0" for zero, no leading zeros, no grouping).
template <std::integral T>
std::string decimal_text(T value) {
  char buffer[24];  // 20 digits and a sign: any 64-bit integer
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  return std::string(buffer, end);
}

// Appends decimal_text(value) to `out`.
template <std::integral T>
void append_decimal(std::string& out, T value) {
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  out.append(buffer, end);
}

}  // namespace velqor
