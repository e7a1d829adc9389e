#include <gtest/gtest.h>

#include "platform/dataset/decimal.h"

namespace pi {
namespace {

// The database's text of a number, a user's text and a double read back all give the same
// thousandths: three decimals exactly, the fourth rounding half away from zero.
TEST(Decimal3, TextAndDoubleAgree) {
  const struct {
    const char* text;
    std::optional<std::int64_t> milli;
  } cases[] = {
      {"22", 22000},       {"-0.642", -642},   {"53.5", 53500},    {" 1.2345 ", 1235},  {"-1.2345", -1235},
      {"+7.", 7000},       {".5", 500},        {"0.0004", 0},      {"12.3456789", 12346}, {"", std::nullopt},
      {"-", std::nullopt}, {"1e5", std::nullopt}, {"1.2.3", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Decimal3> ascii = Decimal3::parseAscii(c.text);
    const std::optional<Decimal3> text = Decimal3::parse(QString::fromLatin1(c.text));
    ASSERT_EQ(ascii.has_value(), c.milli.has_value());
    ASSERT_EQ(text.has_value(), c.milli.has_value());
    if (!c.milli) continue;
    EXPECT_EQ(ascii->milli(), *c.milli);
    EXPECT_EQ(text->milli(), *c.milli);
    EXPECT_EQ(Decimal3::fromDouble(std::strtod(c.text, nullptr))->milli(), *c.milli);
  }
  EXPECT_EQ(Decimal3::fromVariant(QVariant(0.1 + 0.2))->milli(), 300);
  EXPECT_EQ(Decimal3::fromVariant(QVariant(qlonglong(-4)))->milli(), -4000);
}

}  // namespace
}  // namespace pi
