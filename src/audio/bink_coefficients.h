#pragma once
// Reading one channel's transform coefficients of a block: the two leading
// floats, the band quantisers and the run-length coded quantised values.

#include <cstdint>
#include <span>

#include "audio/bit_reader.h"
#include "audio/bink_params.h"

namespace qv7::audio {

// A 5-bit exponent, a 23-bit mantissa and a sign bit: m × 2^(e − 23).
float read_bink_float(BitReader& bits);

// One 8-bit quantiser index per band, mapped through the quantiser table
// (indexes above the table's end use its last entry).
void read_band_quants(BitReader& bits, const BinkParams& params, std::span<float> out);

// Fills `coeffs` (N values) for one channel. False when the packet ran out
// before the channel was complete: the caller drops the block.
bool read_channel_coefficients(BitReader& bits, const BinkParams& params, bool version_b,
                               std::span<float> coeffs);

}  // namespace qv7::audio
