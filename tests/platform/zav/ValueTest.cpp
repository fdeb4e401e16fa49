// The pattern, on types of the test's own.

#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <zav/reflection/Describe.h>

#include "support/Checks.h"

namespace Sample {

// Fixed at 32 bits, so a colour takes four bytes in the attribute log.
enum Colour : U32 { red = 1, green = 0x2000 };
ZAV_ENUM(Colour, red, green);

// The bound is 9 but the storage is a U8, so a value from 10 to 255 fits the field and has to be
// refused by a check.
class Level : public Zav::Index<Level, U8, 9> {
 public:
  ZAV_VALUE(Level);
  using Index::Index;
};

struct Lamp {
  ZAV_VALUE(Lamp);
  Lamp() = default;
  Lamp(Zav::String itsName, Colour itsColour) : name(std::move(itsName)), colour(itsColour) {}

  // The order here is the order of the attributes in both the string form and the log. The first
  // two match the constructor's parameters; the rest are set afterwards. A change here also
  // changes `lampText` and the byte strings in the tests below.
  static constexpr auto model() {
    return Zav::attributes(Zav::argument(2, "name", &Lamp::name),
                           Zav::argument(3, "colour", &Lamp::colour),
                           Zav::settable(4, "level", &Lamp::level),
                           Zav::settable(5, "on", &Lamp::on),
                           Zav::settable(6, "hours", &Lamp::hours),
                           Zav::settable(7, "watts", &Lamp::watts));
  }

  Zav::String name;
  Colour colour = red;
  Level level;
  Zav::Flag on;
  U16 hours = 0;
  float watts = 0;
};

}  // namespace Sample

ZAV_DEFINE_ENUM(Sample, Colour);
ZAV_DEFINE(Sample::Level);
ZAV_DEFINE(Sample::Lamp);

namespace {

using namespace Sample;
using namespace Testing;

// The name holds a quote that needs escaping, the two bytes of `hours` differ so that their order
// shows, and 1.5 is exact as a float.
Lamp lamp() {
  Lamp value("it's", green);
  value.level = 7;
  value.on = true;
  value.hours = 0x1234;
  value.watts = 1.5F;
  return value;
}

constexpr std::string_view lampText =
    R"(Value('Sample::Lamp', ** {'name': 'it\'s', 'colour': green, 'level': 7, 'on': True, )"
    R"('hours': 4660, 'watts': 1.5}))";

TEST(Value, HasOneStringFormAndOneAttrLogForm) {
  // The stream is set to hexadecimal, yet 0x1234 must still appear as 4660: the string form
  // ignores the stream's base.
  EXPECT_EQ((std::ostringstream() << std::hex << lamp()).str(), lampText);
  // In turn: the name's length and its four characters, colour, level, flag, hours and the bits of
  // 1.5F, with the high byte first.
  EXPECT_EQ(logged(lamp()), hex("00000004 69742773  00002000  07  01  1234  3fc00000"));
  expectReadsBack(lamp());
}

TEST(Value, AnyTextFloatOrEnumerationValueReadsBack) {
  std::string everyByte;
  for (int byte = 0; byte != 256; ++byte) everyByte += static_cast<char>(byte);
  // The second name contains the text that closes a value, something that looks like an escape,
  // and a final backslash, none of which may end the string early or be decoded twice.
  for (std::string const& name : {std::string(), std::string("\\'\"}), \\x41\\"), everyByte}) {
    expectReadsBack(Lamp(name, red));
  }
  // None of these has an enumerator, so they must survive as plain numbers.
  for (U32 const unnamed : {0U, 0xA000U, 0xFFFFFFFFU}) expectReadsBack(Lamp("", Colour{unnamed}));
  using Limits = std::numeric_limits<float>;
  for (float const watts :
       {0.1F, -1e30F, Limits::max(), Limits::denorm_min(), Limits::infinity()}) {
    expectReadsBack(with(lamp(), [&](Lamp& value) { value.watts = watts; }));
  }
}

TEST(Value, TheParserNamesTheAttributeThatItRefuses) {
  struct {
    std::string good, bad, error;
  } const cases[] = {
      {"4660", "65536", "hours: '65536' is not a number from 0 to 65535"},
      {"4660", "-1", "hours: '-1' is not a number from 0 to 65535"},
      {"4660",
       "18446744073709551617",
       "hours: '18446744073709551617' is not a number from 0 to 65535"},
      {": 7", ": 10", "level: Level::value < Level::min or > Level::max not allowed"},
      // A bounded number refuses any number above its bound alike, whatever its field holds.
      {": 7", ": 257", "level: Level::value < Level::min or > Level::max not allowed"},
      {": 7",
       ": 18446744073709551617",
       "level: Level::value < Level::min or > Level::max not allowed"},
      {": 7", ": -1", "level: value: '-1' is not a number from 0 to 255"},
      {"green", "blue", "colour: 'blue' is not a value of Sample::Colour"},
      {"green", "4294967297", "colour: '4294967297' is not a value of Sample::Colour"},
      {"True", "1", "on: '1' is not True or False"},
      {"1.5", "1e99", "watts: '1e99' is not a float"},
      {"\\'", "\\x4g", "name: 'x4g' is not an escape"},
      {"})", "}) ", "Expected nothing more at ' '"},
      {"'watts': 1.5", "", R"(Expected ", 'watts': " at ', })')"},
  };
  // Each case swaps the first occurrence of `good` in a valid text, so `good` must occur there and
  // nothing else is wrong. Several bad numbers would pass if they were narrowed before the check:
  // 257 becomes 1 in eight bits, and 4294967297 becomes 1, which is red, in 32.
  for (auto const& [good, bad, error] : cases) {
    std::string text(lampText);
    text.replace(text.find(good), good.size(), bad);
    EXPECT_EQ(errorOf([&] { Zav::strepToValue<Lamp>(text); }), error);
  }
}

TEST(Value, TheParserStaysWithinItsText) {
  Zav::String const text = std::string(lampText) + "rest";
  // Tries every proper prefix. The characters after `end` are still in memory, so a parser that
  // read past it would succeed instead of throwing.
  for (auto end = text.begin(); end != text.begin() + std::ssize(lampText); ++end) {
    auto cursor = text.begin();
    EXPECT_THROW(Lamp(cursor, end), Zav::RangeException) << end - text.begin();
    // Holds after a failure too: the cursor may stop at `end` but not beyond.
    EXPECT_TRUE(cursor <= end);
  }
  auto cursor = text.begin();
  // A successful parse leaves the cursor just after the value, so the caller can go on with what
  // follows.
  EXPECT_EQ(Lamp(cursor, text.end()), lamp());
  EXPECT_EQ(std::string(cursor, text.end()), "rest");
}

TEST(Value, TheReaderRefusesWhatNoWriterSends) {
  // The last two inputs have an empty name and the colour red, and differ from a valid lamp in one
  // byte only.
  for (char const* bytes : {"ffffffff 41",                               // a text that is not there
                            "00000000 00000001 07 02 0000 00000000",     // a flag of 2
                            "00000000 00000001 0a 01 0000 00000000"}) {  // a level of 10
    EXPECT_THROW(received<Lamp>(hex(bytes)), Zav::RangeException) << bytes;
  }
}

TEST(BoundedNumber, IsCheckedWhenBuiltButNotWhenAddedOrReadAlone) {
  EXPECT_EQ(Level(9).value(), 9);
  // 257 would turn into an allowed 1 if it were cut to eight bits before the comparison.
  for (U64 const tooLarge : {10ULL, 256ULL + 1, ~0ULL}) {
    EXPECT_THROW(Level{tooLarge}, Zav::RangeException);
  }
  // Addition does not apply the bound, so 9 + 1 gives 10.
  EXPECT_EQ((Level(9) + Level(1)).value(), 10);
  // Read alone, 0xff is accepted as 255; adding 2 then wraps in eight bits to 1. Within a Lamp, a
  // level of 10 is refused.
  EXPECT_EQ((received<Level>(hex("ff")) + Level(2)).value(), 1);
}

TEST(Enumeration, ConvertsBetweenNumbersAndNames) {
  EXPECT_EQ(ColourInstance(0x2000), green);
  EXPECT_EQ(ColourInstance("green"), green);
  // A mere prefix of a name does not match.
  EXPECT_THROW(ColourInstance("gree"), Zav::RangeException);
  EXPECT_EQ(Sample::stringValue(green), "green");
  EXPECT_EQ((std::ostringstream() << red << ' ' << Colour{3}).str(), "red 3");
}

TEST(Registry, RefusesASecondTypeOfOneName) {
  static constexpr Zav::ZavType impostor{.name = "U32"};
  // The name already belongs to the built-in type, and a different descriptor object under it is
  // refused. The lookup afterwards must still find the built-in one, while an unknown name gives
  // null.
  EXPECT_THROW(Zav::typeNodeIs(&impostor), Zav::InternalException);
  EXPECT_EQ(Zav::typeNode("U32"), &Zav::Builtin<U32>::_zavType);
  EXPECT_EQ(Zav::typeNode("U33"), nullptr);
}

}  // namespace
