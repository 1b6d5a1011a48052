/*
 * Turns progress t into eased progress. Both Evaluate overloads call the one Curve template, which
 * answers times outside 0 to 1 itself and otherwise picks a formula by ease. The Bounce cases
 * share OutBounce, mirrored or halved as needed. Nothing is kept between calls.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace pieces {

namespace {
// One definition for both precisions, with the float constants: the double curves are the
// float ones evaluated more finely (for long sequence timelines), not other curves, and the
// float ones are what they always were.
constexpr float kPi = 3.14159265358979f;
// Sets how far the Back curves overshoot: about 10% with this value.
constexpr float kBack = 1.70158f;

// Four parabolas that meet at 1. Since n is d squared, the first reaches 1 at t = 1/d; the later
// ones dip to 0.75, 0.9375 and 0.984375, each dip a quarter as deep as the one before. Changing n
// or d alone breaks the joins.
template <class T>
T OutBounce(T t) {
  constexpr T n = T{7.5625f}, d = T{2.75f};
  if (t < T{1.0f} / d) return n * t * t;
  if (t < T{2.0f} / d) {
    const T u = t - T{1.5f} / d;
    return n * u * u + T{0.75f};
  }
  if (t < T{2.5f} / d) {
    const T u = t - T{2.25f} / d;
    return n * u * u + T{0.9375f};
  }
  const T u = t - T{2.625f} / d;
  return n * u * u + T{0.984375f};
}

template <class T>
T Curve(Ease ease, T t) {
  constexpr T one{1.0f}, two{2.0f}, half{0.5f}, pi{kPi}, back{kBack};
  // Limits the time, not the result: Back and Elastic still leave 0 to 1 on the way. It also makes
  // the ends exact, where InExpo's formula at 0 would give 2^-10, and keeps the Circ square roots
  // off negative numbers.
  if (t <= T{0.0f}) return T{0.0f};
  if (t >= one) return one;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return one - std::cos(t * pi * half);
    case Ease::OutSine:
      return std::sin(t * pi * half);
    case Ease::InOutSine:
      return -(std::cos(pi * t) - one) * half;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (two - t);
    case Ease::InOutQuad:
      return t < half ? two * t * t : one - two * (one - t) * (one - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const T u = one - t;
      return one - u * u * u;
    }
    case Ease::InOutCubic:
      // The second half is the first turned about (0.5, 0.5): t = 0.25 gives 0.0625 and t = 0.75
      // gives 0.9375.
      return t < half ? T{4.0f} * t * t * t : one - std::pow(-two * t + two, T{3.0f}) * half;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return one - std::pow(one - t, T{4.0f});
    case Ease::InOutQuart:
      return t < half ? T{8.0f} * t * t * t * t : one - std::pow(-two * t + two, T{4.0f}) * half;
    case Ease::InQuint:
      return t * t * t * t * t;
    case Ease::OutQuint:
      return one - std::pow(one - t, T{5.0f});
    case Ease::InOutQuint:
      return t < half ? T{16.0f} * t * t * t * t * t
                      : one - std::pow(-two * t + two, T{5.0f}) * half;
    case Ease::InExpo:
      return std::pow(two, T{10.0f} * t - T{10.0f});
    case Ease::OutExpo:
      return one - std::pow(two, T{-10.0f} * t);
    case Ease::InOutExpo:
      return t < half ? std::pow(two, T{20.0f} * t - T{10.0f}) * half
                      : (two - std::pow(two, T{-20.0f} * t + T{10.0f})) * half;
    case Ease::InCirc:
      return one - std::sqrt(one - t * t);
    case Ease::OutCirc:
      return std::sqrt(one - (t - one) * (t - one));
    case Ease::InOutCirc:
      return t < half ? (one - std::sqrt(one - T{4.0f} * t * t)) * half
                      : (std::sqrt(one - std::pow(-two * t + two, two)) + one) * half;
    case Ease::InBack:
      return (back + one) * t * t * t - back * t * t;
    case Ease::OutBack: {
      const T u = t - one;
      return one + (back + one) * u * u * u + back * u * u;
    }
    case Ease::InOutBack: {
      // Each half is scaled by 0.5, which would halve the overshoot; the larger constant brings it
      // back to about 10%.
      constexpr T c = back * T{1.525f};
      return t < half
                 ? (T{4.0f} * t * t * ((c + one) * two * t - c)) * half
                 : (std::pow(two * t - two, two) * ((c + one) * (t * two - two) + c) + two) * half;
    }
    case Ease::InElastic:
      return -std::pow(two, T{10.0f} * t - T{10.0f}) *
             std::sin((t * T{10.0f} - T{10.75f}) * (two * pi / T{3.0f}));
    // The sine repeats every 0.3 of t, so the curve first crosses 1 at t = 0.075, while the swing
    // halves every 0.1.
    case Ease::OutElastic:
      return std::pow(two, T{-10.0f} * t) *
                 std::sin((t * T{10.0f} - T{0.75f}) * (two * pi / T{3.0f})) +
             one;
    case Ease::InOutElastic: {
      // At t = 0.5 the sine is -1 in both branches, so they meet at 0.5.
      constexpr T c = two * pi / T{4.5f};
      return t < half ? -(std::pow(two, T{20.0f} * t - T{10.0f}) *
                          std::sin((T{20.0f} * t - T{11.125f}) * c)) *
                            half
                      : std::pow(two, T{-20.0f} * t + T{10.0f}) *
                                std::sin((T{20.0f} * t - T{11.125f}) * c) * half +
                            one;
    }
    case Ease::InBounce:
      return one - OutBounce(one - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < half ? (one - OutBounce(one - two * t)) * half
                      : (one + OutBounce(two * t - one)) * half;
  }
  // An ease that matches no case acts as Linear.
  return t;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  return Curve(ease, t);
}

double Evaluate(Ease ease, double t) {
  return Curve(ease, t);
}

}  // namespace pieces
