// Every grammar of switch values over arbitrary bytes: switches come from
// whoever starts the program. Besides not faulting, the parsers must keep
// the few promises callers rely on, checked here with a trap.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a few values of each form there as
// the seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/number_parse.h"
#include "core/switch_text.h"
#include "fuzz_seeds.h"
#include "run/cast_plan.h"
#include "run/mount_scenario.h"

namespace {

void require(bool holds) {
  if (!holds) __builtin_trap();
}

// Results point into the switch text itself, never into a copy.
bool inside(std::string_view part, std::string_view text) {
  return part.empty() ||
         (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

void write_switch_text_seeds() {
  const auto seeds = qv7::fuzzing::seed_folder();
  if (!seeds) return;
  const std::string_view texts[] = {"3@+120",          "map?name=a@b@30", " door @ 12 ,@tag@5",
                                    "w@10-20",         "5, 0@10",         "1,x,2; 3e2 ;-inf",
                                    "27, 13,+9,300,-1,x", "18446744073709551615", "", "800x600", "Pawn:1",
                                    "=1,a,-2.5e3,4@+7", "@Door@3",  "=nan,inf,-0@0",
                                    "Bolt:Dummy:2:1.5:x@+7", "S::@0",   "S:T:-1:nan@4294967295"};
  qv7::fuzzing::write_text_seeds(*seeds, "switch", texts);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_switch_text_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv7::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)parse_u32(text);
  (void)parse_u64(text);
  (void)parse_u8(text);
  (void)parse_usize(text);
  (void)parse_i32(text);
  (void)parse_f32(text);

  // Pieces and separators put back together give the text again.
  const auto pieces = split_commas_or_semicolons(text);
  std::size_t joined = pieces.size() - 1;
  for (std::string_view piece : pieces) joined += piece.size();
  require(joined == text.size());

  for (const AtSign at : {AtSign::First, AtSign::Last}) {
    for (const Pieces kind : {Pieces::AsWritten, Pieces::Trimmed}) {
      if (const auto tick = parse_value_at_tick(text, at, kind)) require(inside(tick->value, text));
    }
  }
  if (const auto range = parse_value_at_range(text)) {
    require(inside(range->value, text));
    (void)range->covers(range->from);
  }
  (void)parse_size(text);
  require(inside(parse_class_index(text).class_name, text));

  // The climb plan: the point form's text reads back as the same point.
  if (const auto plan = qv7::run::parse_mount_test(text)) {
    if (plan->target && plan->volume_number == qv7::run::kMountPointForm) {
      require(plan->target->starts_with("="));
      const auto again = qv7::run::parse_mount_test(*plan->target + "@0");
      require(again && again->target == plan->target);
    }
  }
  // The cast plan: only a text with a ":" before its first "@" makes one,
  // and the same text as the report switch reads as the u32 it holds.
  if (const auto plan = qv7::run::parse_cast_test(text, text)) {
    const auto at = split_first(text, '@');
    require(at && at->before.find(':') != std::string_view::npos);
    require(plan->start_tick == parse_u32(at->after));
    require(plan->report_tick == parse_u32(text).value_or(qv7::run::kDefaultCastReportTick));
  }

  for (const char separator : {',', ';'}) {
    const std::size_t count = split_list(text, std::string_view(&separator, 1)).size();
    require(parse_f32_list(text, separator).size() <= count);
    require(parse_f32_list_trimmed(text, separator).size() <= count);
    require(parse_u8_list_trimmed(text, separator).size() <= count);
  }
  return 0;
}
