#include "gif/AnimationPlayback.h"

#include <cmath>
#include <limits>

namespace vimo {

int AnimationPlayback::TimerInterval(float milliseconds) {
  constexpr double kLongest = 65535;
  const double value = milliseconds;
  if (!(value >= kShortestIntervalMs)) return kShortestIntervalMs;
  if (value >= kLongest) return static_cast<int>(kLongest);
  const double whole = std::floor(value);
  const double fraction = value - whole;
  auto result = static_cast<int>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
  return result;
}

Raster AnimationPlayback::BlankBox() const {
  return Raster(view_.PictureWidth(), view_.PictureHeight(), view_.PictureBackColor());
}

void AnimationPlayback::SetUpHoliday(float holidayAnimationInterval, const std::filesystem::path& image) {
  animatedGIF_ = std::make_unique<clsGIF>();
  animatedGIF_->LoadGIF(image);
  // The still is the first frame as a picture loader shows it: keyed pixels let the box's
  // background through.
  if (animatedGIF_->Frames().Count() > 0) {
    Raster still = BlankBox();
    animatedGIF_->DrawFrame(1, still, 0, 0);
    view_.SetPictureStill(still);
  }
  animatedGIF_->xLeft(0);
  animatedGIF_->yTop(0);
  view_.SetAnimationCheckEnabled(true);
  view_.SetAnimationCheckValue(1);
  // 0, a negative number or no number at all: the picture's own pace.
  frameDelays_ = !(holidayAnimationInterval > 0);
  view_.SetAnimationTimerInterval(frameDelays_ ? FrameDelay(1) : TimerInterval(holidayAnimationInterval));
  view_.SetAnimationTimerEnabled(true);
}

int AnimationPlayback::FrameDelay(std::int32_t frame) const {
  // Pictures that ask for no delay at all are shown at the pace browsers give them.
  constexpr int kUnsetDelayMs = 100;
  if (!animatedGIF_ || frame < 1 || frame > animatedGIF_->Frames().Count()) return kUnsetDelayMs;
  const std::int16_t delay = animatedGIF_->Frames().Item(frame).DelayTime();
  return delay <= 0 ? kUnsetDelayMs : TimerInterval(delay);
}

void AnimationPlayback::ShowNextFrame() {
  view_.SetPictureNone();
  const std::int32_t count = animatedGIF_ ? animatedGIF_->Frames().Count() : 0;
  if (count == 0) return;
  if (frameIndex_ >= count || frameIndex_ >= std::numeric_limits<std::int16_t>::max())
    frameIndex_ = 1;
  else
    ++frameIndex_;
  // The box is redrawn from its background on every tick, as the emptied picture box is.
  if (box_.Width() != view_.PictureWidth() || box_.Height() != view_.PictureHeight())
    box_ = BlankBox();
  else
    box_.Fill(view_.PictureBackColor());
  animatedGIF_->CopyFrame(frameIndex_, box_, 0, 0);
  view_.DrawIntoPicture(box_);
  if (frameDelays_) view_.SetAnimationTimerInterval(FrameDelay(frameIndex_));
}

void AnimationPlayback::ApplyAnimationSwitch() {
  view_.SetAnimationTimerEnabled(view_.AnimationCheckValue() != 0);
}

}  // namespace vimo
