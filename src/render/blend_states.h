#pragma once
// The blend equations the renderer's pipelines share.

#include "render/gpu_layer.h"

namespace qv7::render {

// colour: source x source alpha + destination x (1 - source alpha);
// alpha: source + destination x (1 - source alpha).
inline constexpr BlendState kAlphaBlending{
    .color = {BlendFactor::kSrcAlpha, BlendFactor::kOneMinusSrcAlpha},
    .alpha = {BlendFactor::kOne, BlendFactor::kOneMinusSrcAlpha},
};

// colour: source x source alpha + destination; alpha as for alpha blending.
inline constexpr BlendState kAdditiveWithAlphaBlend{
    .color = {BlendFactor::kSrcAlpha, BlendFactor::kOne},
    .alpha = {BlendFactor::kOne, BlendFactor::kOneMinusSrcAlpha},
};

// colour: source x source alpha + destination; the target's alpha is kept.
inline constexpr BlendState kAdditive{
    .color = {BlendFactor::kSrcAlpha, BlendFactor::kOne},
    .alpha = {BlendFactor::kZero, BlendFactor::kOne},
};

// colour: source x destination + destination x source, i.e. target x 2 x
// output; the target's alpha is kept.
inline constexpr BlendState kModulate{
    .color = {BlendFactor::kDst, BlendFactor::kSrc},
    .alpha = {BlendFactor::kZero, BlendFactor::kOne},
};

}  // namespace qv7::render
