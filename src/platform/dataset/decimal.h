#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pi {

// An exact number with three decimals, held in thousandths: weights, tares and
// quantities are computed here and never through binary floating point.
class Decimal3 {
 public:
  constexpr Decimal3() = default;
  static constexpr Decimal3 fromMilli(std::int64_t milli) { Decimal3 d; d.m_ = milli; return d; }
  static constexpr Decimal3 fromUnits(std::int64_t units) { return fromMilli(units * 1000); }

  // Parses "-12", "53.5", "0,642" (decimal separator `sep`); at most three decimals are
  // kept exactly, further digits are rounded half away from zero. Empty or not a number: nullopt.
  static std::optional<Decimal3> parse(const QString& text, QChar sep = QLatin1Char('.'));
  static std::optional<Decimal3> parse(QStringView text, QChar sep = QLatin1Char('.'));
  // The same for a database's own text of a number (ASCII, '.' as separator).
  static std::optional<Decimal3> parseAscii(std::string_view text);
  // A double read back from a database.
  static std::optional<Decimal3> fromDouble(double d);
  // Any value read back from a database (string, integer or double).
  static std::optional<Decimal3> fromVariant(const QVariant& v);

  constexpr std::int64_t milli() const { return m_; }
  constexpr bool isZero() const { return m_ == 0; }

  // "53.5" style without trailing zeros ("0.642", "22", "-1.05"): the form bound to SQL.
  QString toString() const;
  // Fixed three decimals with `sep`, e.g. "53,500".
  QString toFixed(QChar sep = QLatin1Char('.')) const;
  double toDouble() const { return static_cast<double>(m_) / 1000.0; }

  friend constexpr Decimal3 operator+(Decimal3 a, Decimal3 b) { return fromMilli(a.m_ + b.m_); }
  friend constexpr Decimal3 operator-(Decimal3 a, Decimal3 b) { return fromMilli(a.m_ - b.m_); }
  friend constexpr bool operator==(Decimal3 a, Decimal3 b) { return a.m_ == b.m_; }
  friend constexpr auto operator<=>(Decimal3 a, Decimal3 b) { return a.m_ <=> b.m_; }

 private:
  std::int64_t m_ = 0;
};

}  // namespace pi

Q_DECLARE_METATYPE(pi::Decimal3)
