// Easing curves: map a fraction of time in [0, 1] to a fraction of the change.
#pragma once

#include <cstdint>

namespace pieces {

// One byte, under 32 values: stored in every tween record and, for running one-value tweens,
// in the low bits of the lane tag the frame loop reads.
enum class Ease : std::uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// Every curve gives 0 at 0 and exactly 1 at 1.
float Evaluate(Ease ease, float t);
// The same curve in double, for a timeline too long for a float fraction of it.
double Evaluate(Ease ease, double t);

}  // namespace pieces
