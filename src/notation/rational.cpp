/*
 * Does exact arithmetic on 64-bit fractions by working in 128 bits and narrowing at the end.
 * Addition, multiplication and division pass unreduced results to make, which reduces them and
 * throws RationalOverflow if they still do not fit; subtraction negates and adds. Fractions are
 * kept in lowest terms with a positive denominator, and both the field-by-field equality and the
 * ordering depend on that form. parse_decimal also ends in make, while nearest finds its fraction
 * through a continued fraction.
 */
#include "notation/rational.hpp"

#include <cmath>
#include <limits>
#include <numeric>

namespace notation {

namespace {

using Wide = __int128;

// Euclid's algorithm on magnitudes. With a zero numerator it returns the denominator, so zero
// reduces to 0/1.
Wide wide_gcd(Wide a, Wide b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const Wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool fits(Wide value) {
    // The most negative 64-bit value is left out so that negation never overflows.
    return value <= std::numeric_limits<std::int64_t>::max() && value >= -std::numeric_limits<std::int64_t>::max();
}

}  // namespace

RationalOverflow::RationalOverflow()
    : std::overflow_error("a length or position in the score is too large or too finely divided to be worked out exactly") {}

// Builds the reduced fraction from 128-bit intermediates, so that sums and
// products of two 64-bit fractions never overflow before reduction.
static Rational make(Wide numerator, Wide denominator) {
    if (denominator == 0) throw std::domain_error("division by zero");
    // Dividing by a negative fraction lands here: 1 / (-1/2) arrives as 2/-1 and leaves as -2/1.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const Wide divisor = wide_gcd(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    // Checked only after reduction: 1/6000000000 added to itself has a denominator of 3.6e19, past
    // 64 bits, yet reduces to 1/3000000000.
    if (!fits(numerator) || !fits(denominator)) throw RationalOverflow();
    return Rational(static_cast<std::int64_t>(numerator), static_cast<std::int64_t>(denominator));
}

Rational::Rational(std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) throw std::domain_error("division by zero");
    // The lowest 64-bit value has no positive counterpart, so it is refused before the sign flip
    // and std::gcd.
    if (numerator == std::numeric_limits<std::int64_t>::min() || denominator == std::numeric_limits<std::int64_t>::min())
        throw RationalOverflow();
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Never zero, since the denominator is not. 0/5 becomes 0/1, equal to a default Rational.
    const std::int64_t divisor = std::gcd(numerator, denominator);
    numerator_ = numerator / divisor;
    denominator_ = denominator / divisor;
}

Rational Rational::parse_decimal(std::string_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // The digits gather into one whole number and the denominator grows with each one after the
    // point: "1.25" becomes 125/100, which make reduces to 5/4.
    Wide numerator = 0;
    Wide denominator = 1;
    bool seen_digit = false;
    bool seen_point = false;
    // 10^30 still fits 128 bits with room for one more digit; beyond that the
    // value cannot become a 64-bit fraction anyway.
    constexpr Wide limit = static_cast<Wide>(1000000000000000LL) * static_cast<Wide>(1000000000000000LL);
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c == '.') {
            if (seen_point) throw std::invalid_argument("not a decimal number");
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') throw std::invalid_argument("not a decimal number");
        seen_digit = true;
        // Skipped zeros leave both numbers unchanged, so a later nonzero digit still comes here
        // and throws instead of being dropped.
        if (numerator > limit || denominator > limit) {
            // Trailing zeros after the point change nothing; other digits would not fit.
            if (seen_point && c == '0') continue;
            throw RationalOverflow();
        }
        numerator = numerator * 10 + (c - '0');
        if (seen_point) denominator *= 10;
    }
    // Reached by empty text, a lone sign or a lone point; ".5" and "5." both pass.
    if (!seen_digit) throw std::invalid_argument("not a decimal number");
    return make(negative ? -numerator : numerator, denominator);
}

Rational Rational::nearest(double value, std::int64_t max_denominator) {
    // The bounds keep every convergent inside 64 bits.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) throw RationalOverflow();
    if (max_denominator < 1) max_denominator = 1;
    if (max_denominator > 1000000) max_denominator = 1000000;
    // Continued fractions: the last convergent within the bound, compared
    // with the best semiconvergent of the next step.
    const bool negative = value < 0;
    double rest = std::fabs(value);
    // The last two convergents, seeded with 0/1 and 1/0. The first pass always yields a
    // denominator of 1, which the clamped bound admits, so q1 is nonzero before anything divides
    // by it.
    std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(rest);
        const auto a = static_cast<std::int64_t>(whole);
        const std::int64_t q2 = q0 + a * q1;
        if (q2 > max_denominator) {
            // The largest multiple that keeps the denominator within the bound. For pi with a
            // bound of 100, 22/7 would be followed by denominator 106; k = 14 gives 311/99, which
            // is closer than 22/7 and wins.
            const std::int64_t k = (max_denominator - q0) / q1;
            const std::int64_t ps = p0 + k * p1, qs = q0 + k * q1;
            const double target = std::fabs(value);
            const bool semi_better = std::fabs(static_cast<double>(ps) / static_cast<double>(qs) - target) <
                                     std::fabs(static_cast<double>(p1) / static_cast<double>(q1) - target);
            if (semi_better) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        const std::int64_t p2 = p0 + a * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double fraction = rest - whole;
        // Stops on an exact value (0.25 ends at 1/4) before dividing by zero. It also keeps the
        // next term to about 1e12, so its product with a denominator of up to 1000000 fits 64
        // bits.
        if (fraction < 1e-12) break;
        rest = 1.0 / fraction;
    }
    return Rational(negative ? -p1 : p1, q1);
}

std::string Rational::text() const {
    if (denominator_ == 1) return std::to_string(numerator_);
    return std::to_string(numerator_) + "/" + std::to_string(denominator_);
}

Rational operator+(Rational a, Rational b) {
    // Each product stays within 2^126, so their sum fits the signed 128-bit type.
    return make(static_cast<Wide>(a.numerator_) * b.denominator_ + static_cast<Wide>(b.numerator_) * a.denominator_,
                static_cast<Wide>(a.denominator_) * b.denominator_);
}

Rational operator-(Rational a, Rational b) { return a + (-b); }

Rational operator*(Rational a, Rational b) {
    return make(static_cast<Wide>(a.numerator_) * b.numerator_, static_cast<Wide>(a.denominator_) * b.denominator_);
}

Rational operator/(Rational a, Rational b) {
    if (b.numerator_ == 0) throw std::domain_error("division by zero");
    return make(static_cast<Wide>(a.numerator_) * b.denominator_, static_cast<Wide>(a.denominator_) * b.numerator_);
}

Rational Rational::operator-() const {
    // Negation keeps a fraction reduced, so the fields are set directly without make.
    Rational result;
    result.numerator_ = -numerator_;
    result.denominator_ = denominator_;
    return result;
}

// Cross-multiplying compares exactly, with no rounding: 1/3 is less than 1/2 because 1*2 < 1*3. A
// negative denominator would reverse the result.
std::strong_ordering operator<=>(Rational a, Rational b) {
    const Wide left = static_cast<Wide>(a.numerator_) * b.denominator_;
    const Wide right = static_cast<Wide>(b.numerator_) * a.denominator_;
    if (left < right) return std::strong_ordering::less;
    if (left > right) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

}  // namespace notation
