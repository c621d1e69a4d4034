/*
 * Pins down how parse_json reads numerals, through one table of texts it accepts and one of texts
 * it refuses. An accepted text must yield a JsonNumber equal to the one in its row, which fixes
 * both the kind chosen and the rounding. A refused text goes through outcome and must give the
 * exact message with its line and column. The tables meet at the limits, so a change to a limit
 * usually touches both: 0.1e309 is accepted as 1e308, while 0.01e311 is out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "outcome.h"
#include "reference/parse_json.h"

namespace kestrilon::json {
namespace {

using testing::outcome;

// A numeral without fraction or exponent stays an integer while it fits 64 bits:
// 18446744073709551615 is unsigned, and one more becomes a double. Negative integers reach down to
// -9223372036854775808, and one less is rounded to the nearest double. A fraction or exponent
// gives a double even for a whole value such as 1.0, and so does -0, since an integer zero cannot
// carry the sign.
TEST(Numbers, ClassifyAcceptedNumerals) {
  struct Row {
    // A std::string rather than a literal, so that long numerals can be built: "1" and 308 zeros
    // is 1e308.
    std::string text;
    JsonNumber expected;
  };
  using N = JsonNumber;
  const double max_double = std::numeric_limits<double>::max();
  // Too small is not an error: 1e-400 becomes zero and -1e-400 negative zero, while 320 zeros
  // after the point and a 1 still give the subnormal 1e-321. A zero mantissa stays zero under an
  // exponent too long for an int, as in 0e99999999999.
  const Row rows[] = {
      {"0", N::from_unsigned(0)},
      {"7", N::from_unsigned(7)},
      {"18446744073709551615", N::from_unsigned(18446744073709551615u)},
      {"9223372036854775808", N::from_unsigned(9223372036854775808u)},
      {"18446744073709551616", N::from_double(18446744073709551616.0)},
      {"-1", N::from_negative(-1)},
      {"-9223372036854775808", N::from_negative(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", N::from_double(-9223372036854775808.0)},
      {"-18446744073709551615", N::from_double(-18446744073709551616.0)},
      {"-0", N::from_double(-0.0)},
      {"-0.0", N::from_double(-0.0)},
      {"-0e5", N::from_double(-0.0)},
      {"0.0", N::from_double(0.0)},
      {"1.0", N::from_double(1.0)},
      {"1e0", N::from_double(1.0)},
      {"1E5", N::from_double(100000.0)},
      {"1e+5", N::from_double(100000.0)},
      {"1e05", N::from_double(100000.0)},
      {"1e0000000000000000000005", N::from_double(100000.0)},
      {"100E-2", N::from_double(1.0)},
      {"123.456e-2", N::from_double(1.23456)},
      {"-1.5E+3", N::from_double(-1500.0)},
      {"1e308", N::from_double(1e308)},
      {"0.1e309", N::from_double(1e308)},
      {"1" + std::string(308, '0'), N::from_double(1e308)},
      {"1.7976931348623157e308", N::from_double(max_double)},
      // Correctly rounded: this numeral lies within half a unit of the largest double.
      {"1.7976931348623158e308", N::from_double(max_double)},
      {"1e-320", N::from_double(1e-320)},
      {"1e-400", N::from_double(0.0)},
      {"-1e-400", N::from_double(-0.0)},
      {"1e-99999999999", N::from_double(0.0)},
      {"0e99999999999", N::from_double(0.0)},
      {"-0e99999999999", N::from_double(-0.0)},
      {"0e400", N::from_double(0.0)},
      {"0.000e99999999999", N::from_double(0.0)},
      {"-0e999", N::from_double(-0.0)},
      {"0." + std::string(400, '0') + "1", N::from_double(0.0)},
      {"0." + std::string(320, '0') + "1", N::from_double(1e-321)},
      {"1." + std::string(1000, '3'), N::from_double(1.3333333333333333)},
      {"0.0001e312", N::from_double(1e308)},
      {"123456789012345678901234567890", N::from_double(1.2345678901234568e29)},
      {"-123456789012345678901", N::from_double(-1.2345678901234568e20)},
      {"12345678901234567.25", N::from_double(12345678901234568.0)},
  };
  for (const Row& row : rows) {
    auto result = parse_json(row.text);
    // An assertion that leaves the test at the first refused row, because value() below needs a
    // successful result. Texts are cut to 40 bytes to keep messages readable for numerals of up to
    // a thousand digits.
    ASSERT_TRUE(result) << row.text.substr(0, 40) << ": "
                        << parse_error_text(row.text, result.error());
    const JsonNumber& number = result.value().as_number();
    // The kind is printed because two numbers can have the same value and differ only in kind, as
    // 1 and 1.0 do.
    EXPECT_EQ(number, row.expected)
        << row.text.substr(0, 40) << " gave kind " << static_cast<int>(number.kind());
  }
}

// The column depends on the failure. A wrong byte is reported at its own place, so -a gives 2; a
// text that ends early gives its last byte, so [1. gives 3. A value out of range is reported at
// the last byte of the numeral, so [1e400] gives 6, before the bracket.
TEST(Numbers, RefuseAtTheByteTheRulesName) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // An exponent above 2147483647 is refused at the digit that passes it: 1e99999999999 has 13
  // bytes but fails at column 12. With a zero mantissa the digits are read to the end, so the x at
  // column 21 is what fails.
  const Row rows[] = {
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"[-", "EOF while parsing a value at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"- 1", "invalid number at line 1 column 2"},
      {"--1", "invalid number at line 1 column 2"},
      {"-Infinity", "invalid number at line 1 column 2"},
      {"-NaN", "invalid number at line 1 column 2"},
      {"[-]", "invalid number at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"00", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"[01]", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1.", "EOF while parsing a value at line 1 column 3"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1.5e", "EOF while parsing a value at line 1 column 4"},
      {"1.5E-", "EOF while parsing a value at line 1 column 5"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e+-5", "invalid number at line 1 column 4"},
      {"[1.5e+]", "invalid number at line 1 column 7"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"1e2147483648", "number out of range at line 1 column 12"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e309", "number out of range at line 1 column 5"},
      {"10e308", "number out of range at line 1 column 6"},
      {"1.8e308", "number out of range at line 1 column 7"},
      {"0.01e311", "number out of range at line 1 column 8"},
      {"0.000000e99999999999x", "trailing characters at line 1 column 21"},
      {"18345678.5e301", "number out of range at line 1 column 14"},
      {"1" + std::string(309, '0'), "number out of range at line 1 column 310"},
      {"1" + std::string(399, '0'), "number out of range at line 1 column 400"},
      {"[1" + std::string(399, '0') + "]", "number out of range at line 1 column 401"},
      {"12345678901234567890123e2147483647", "number out of range at line 1 column 34"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"0x10", "trailing characters at line 1 column 2"},
      {"1.5.3", "trailing characters at line 1 column 4"},
      {"[1x]", "expected `,` or `]` at line 1 column 3"},
      {"{\"a\":1x}", "expected `,` or `}` at line 1 column 7"},
  };
  for (const Row& row : rows) {
    // The whole message is compared, so rewording an error breaks these rows as surely as moving
    // its column.
    EXPECT_EQ(outcome(row.text), row.expected) << row.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace kestrilon::json
