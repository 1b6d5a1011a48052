// Easing curves: map a fraction of time in [0, 1] to a fraction of the change.
#pragma once

#include <cstdint>

namespace pieces {

// One byte: it is stored in every tween record, whose hot part must fit a cache line.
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

}  // namespace pieces
