#pragma once
// A game-specific hook of the tick: an actor that waits in
// SetupForTransaction for a camera that never comes (there is no cinematic
// camera here) is sent on to DoingVendorTransaction after a time limit.

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The switch that sets the limit in seconds, read once per process.
inline constexpr const char* kVendorSetupLimitSwitch = "QV7_VENDOR_SETUP_LIMIT";
inline constexpr float kDefaultVendorSetupLimit = 8.0f;

// Checks every actor waiting in SetupForTransaction against the limit,
// measured from the clock at which this hook first saw it waiting.
void vendor_wait(script::Vm& vm);

}  // namespace qv7::world
