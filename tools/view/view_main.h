#pragma once
// qv7-view's top level: the command words, argument counts, usage text and
// exit codes. The pose command's probe tables and height lines go to `out`;
// every other diagnostic and the errors go to `err`.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "view/gpu_source.h"
#include "view/play.h"

namespace qv7::view {

inline constexpr const char* kUsage =
    "usage: qv7-view shot <QV7 folder> <map> <out.png> [x,y,z,pitch,yaw]\n"
    "       qv7-view play <QV7 folder> <map> <out.png> [ticks]\n";

inline constexpr const char* kLiveUsage = "usage: qv7-view live <QV7 folder> <map> [seconds]\n";

// The play command's tick count when none is given or it does not read.
inline constexpr uint32_t kDefaultPlayTicks = 60;

// The tick count argument: an unsigned 32-bit decimal ("+5" reads as 5);
// anything else gives kDefaultPlayTicks.
uint32_t play_ticks_argument(std::optional<std::string_view> text);
// The pose frame argument: a 32-bit float ("inf" and "NaN" included); 0.0
// when absent or not a number.
float pose_frame_argument(std::optional<std::string_view> text);

// `args` are the process arguments after the program name. Returns 0 on
// success, 1 after an error, 2 after a usage error.
int view_main(std::span<const std::string> args, std::ostream& out, std::ostream& err,
              const ViewHooks& hooks = {});

}  // namespace qv7::view
