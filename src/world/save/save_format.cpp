/*
 * Converts a SaveGame to the bytes of a slot file and back. Writing goes through one SaveSink,
 * which gathers bytes and remembers the first refusal; serialise_save_game looks at it last and
 * gives either all the bytes or the reason. Reading goes through one SaveReader, where a failed
 * read becomes an empty optional that passes up until parse_save_game gives nothing. The bytes
 * carry no field names, so each write function and its reading counterpart must keep the same
 * order. Nested values recurse on both sides under the same level limit.
 */
#include "world/save/save_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "core/text.h"

namespace qv7::world {
namespace {

// The length of both magics; the first field starts right after it.
constexpr std::size_t kSaveMagicSize = 8;
constexpr std::uint8_t kOptionalPresent = 1;
// Least bytes of one record, for reservations: a value is its tag, a string
// its length, an actor record two strings, a value count and four flags,
// an object record a string and a value count.
constexpr std::size_t kMinValueBytes = 1;
// Two empty strings and an empty value list take 4 bytes each, and the flag bytes of state,
// state_code, sleep, timer and anim one each: 12 + 5 = 17. A new field in write_actor changes this
// sum.
constexpr std::size_t kMinActorBytes = 17;
// An empty class name and an empty value list, 4 bytes each.
constexpr std::size_t kMinObjectBytes = 8;
// Reservations beyond this many elements grow as the elements arrive.
constexpr std::size_t kMaxSaveReserve = 4096;

// ---- writing ----

// The bytes being written, and the first reason to refuse them. A refused
// save is never written, so the writer only ever leaves a slot file that its
// own reader accepts.
class SaveSink {
 public:
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u32(std::uint32_t v) {
    // The buffer grows first and the value is copied into the new tail; memcpy puts no alignment
    // demand on that position.
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    std::memcpy(bytes.data() + at, &v, sizeof v);  // little-endian hosts only, as the reader
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // Copies the bit pattern, so a NaN or a negative zero keeps its exact bits.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  // A refused text is appended all the same, since refuse only takes a note and the bytes are
  // dropped as a whole later. "Door" takes 8 bytes: the length 4, then the four characters without
  // a terminator.
  void string(std::string_view text) {
    if (!core::is_valid_utf8(text)) refuse("text that is not valid UTF-8");
    count(text.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + text.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(bytes.data() + at, text.data(), text.size());
  }
  void count(std::size_t n) {
    // The cast below would cut such a length short; the fault set here keeps the shortened count
    // from reaching a file.
    if (n > std::numeric_limits<std::uint32_t>::max()) refuse("a length beyond 32 bits");
    u32(static_cast<std::uint32_t>(n));
  }
  // The flag byte of an optional part; true when the part follows.
  template <class T>
  bool optional_flag(const std::optional<T>& part) {
    u8(part ? kOptionalPresent : 0);
    return part.has_value();
  }

  // Names the record being written, for the refusal's text.
  void at_record(std::string place) { record = std::move(place); }
  // Does not stop the caller. The record's name goes into the text at this moment, so a later
  // at_record leaves the reason as it is.
  void refuse(std::string_view what) {
    if (!fault) fault = fmt::format("{} holds {}", record, what);
  }

  std::vector<std::uint8_t> bytes;
  std::string record;
  std::optional<std::string> fault;
};

// The kind byte decides what follows: nothing for None and Unsaveable, a name, a name and a
// number, or a number alone. A Saved reference is thus 5 bytes long. read_object_ref must take the
// same fields for each kind.
void write_object_ref(SaveSink& out, const SavedObjectRef& ref) {
  out.u8(static_cast<std::uint8_t>(ref.kind));
  switch (ref.kind) {
    case SavedRefKind::None:
    case SavedRefKind::Unsaveable: return;
    case SavedRefKind::Actor: out.string(ref.name); return;
    case SavedRefKind::Package:
      out.string(ref.name);
      out.u32(ref.number);
      return;
    case SavedRefKind::Saved: out.u32(ref.number); return;
  }
}

void write_value_list(SaveSink& out, const SavedValueList& values, int level);

void write_value(SaveSink& out, const SavedValue& value, int level) {
  // Level 64 still passes; level 65 is refused before its tag is written. This also bounds the
  // recursion through write_value_list.
  if (level > kMaxSavedValueNesting) {
    out.refuse(fmt::format("a value nested deeper than {} levels", kMaxSavedValueNesting));
    return;
  }
  out.u8(value.tag());
  std::visit(
      [&](const auto& payload) {
        using P = std::decay_t<decltype(payload)>;
        // An Empty value is complete with its tag byte.
        if constexpr (std::is_same_v<P, std::monostate>) {
        } else if constexpr (std::is_same_v<P, std::uint8_t>) {
          out.u8(payload);
        } else if constexpr (std::is_same_v<P, std::int32_t>) {
          out.i32(payload);
        } else if constexpr (std::is_same_v<P, bool>) {
          out.boolean(payload);
        } else if constexpr (std::is_same_v<P, float>) {
          out.f32(payload);
        } else if constexpr (std::is_same_v<P, SavedName>) {
          out.string(payload.text);
        } else if constexpr (std::is_same_v<P, std::string>) {
          out.string(payload);
        } else if constexpr (std::is_same_v<P, SavedObjectRef>) {
          write_object_ref(out, payload);
        } else if constexpr (std::is_same_v<P, SavedStruct>) {
          // The struct itself sits at `level` and its members one deeper, so a struct at level 64
          // can only be written when it is empty.
          write_value_list(out, payload.members, level + 1);
        } else if constexpr (std::is_same_v<P, SavedArray>) {
          write_value_list(out, payload.elements, level + 1);
        } else {
          // A payload type added to the variant without a branch of its own stops the build here
          // instead of being written as a delegate.
          static_assert(std::is_same_v<P, SavedDelegate>);
          write_object_ref(out, payload.object);
          out.string(payload.function);
        }
      },
      value.payload);
}

// `level` is the level of the list's elements. Stops at the first refusal:
// what follows would not be written anyway.
void write_value_list(SaveSink& out, const SavedValueList& values, int level) {
  // The full count goes out before the elements. After an early return fewer elements follow than
  // it says, which is harmless only because a faulted sink never gives out its bytes.
  out.count(values.size());
  for (const SavedValue& value : values) {
    if (out.fault) return;
    write_value(out, value, level);
  }
}

// Each optional part writes its flag byte even when absent, so the reader can tell where the next
// one starts. The order of the parts is that of read_actor.
void write_actor(SaveSink& out, const SavedActor& actor) {
  out.string(actor.name);
  out.string(actor.class_name);
  write_value_list(out, actor.values, 1);
  if (out.optional_flag(actor.state)) out.string(*actor.state);
  if (out.optional_flag(actor.state_code)) {
    out.string(actor.state_code->entry);
    out.u32(actor.state_code->statement);
  }
  if (out.optional_flag(actor.sleep)) out.f32(*actor.sleep);
  if (out.optional_flag(actor.timer)) {
    out.f32(actor.timer->rate);
    out.f32(actor.timer->left);
    out.boolean(actor.timer->looping);
  }
  if (out.optional_flag(actor.anim)) {
    out.string(actor.anim->name);
    out.f32(actor.anim->frame);
    out.f32(actor.anim->rate);
    out.boolean(actor.anim->looping);
  }
}

// ---- reading ----

std::optional<SavedObjectRef> read_object_ref(SaveReader& in) {
  const std::optional<std::uint8_t> kind = in.u8();
  // Checked before the cast, so the switch below meets only kinds that the enum names.
  if (!kind || *kind > kSavedRefKindMax) return std::nullopt;
  SavedObjectRef ref;
  ref.kind = static_cast<SavedRefKind>(*kind);
  switch (ref.kind) {
    case SavedRefKind::None:
    case SavedRefKind::Unsaveable: break;
    case SavedRefKind::Actor: {
      std::optional<std::string> name = in.string();
      if (!name) return std::nullopt;
      ref.name = std::move(*name);
      break;
    }
    case SavedRefKind::Package: {
      std::optional<std::string> name = in.string();
      if (!name) return std::nullopt;
      const std::optional<std::uint32_t> index = in.u32();
      if (!index) return std::nullopt;
      ref.name = std::move(*name);
      ref.number = *index;
      break;
    }
    case SavedRefKind::Saved: {
      const std::optional<std::uint32_t> ordinal = in.u32();
      if (!ordinal) return std::nullopt;
      ref.number = *ordinal;
      break;
    }
  }
  return ref;
}

// A count larger than the remaining bytes is not refused here; the reads run out of bytes and fail
// the whole list.
std::optional<SavedValueList> read_counted_values(SaveReader& in) {
  const std::optional<std::uint32_t> count = in.u32();
  if (!count) return std::nullopt;
  return read_saved_values(in, *count);
}

// The payload holding what was read, wrapped as `Wrap` (the value itself by
// default); none when the read failed.
template <class Wrap = void, class T>
std::optional<SavedValue::Payload> payload_of(std::optional<T> read) {
  if (!read) return std::nullopt;
  // A name and a string both arrive as std::string. Without the wrap a name would become the
  // variant's string alternative, tag 6, instead of SavedName, tag 5.
  if constexpr (std::is_void_v<Wrap>) {
    return SavedValue::Payload{std::move(*read)};
  } else {
    return SavedValue::Payload{Wrap{std::move(*read)}};
  }
}

std::optional<SavedValue::Payload> read_value_payload(SaveReader& in, std::uint8_t tag) {
  using Payload = SavedValue::Payload;
  // The case numbers are the variant indices of SavedValue::Payload. A new alternative goes at the
  // end, so that old files keep their meaning, and needs a case here, a branch in write_value and
  // a higher kSavedValueTagMax.
  switch (tag) {
    case 0: return Payload{std::monostate{}};
    case 1: return payload_of(in.u8());
    case 2: return payload_of(in.i32());
    case 3: return payload_of(in.flag_byte());
    case 4: return payload_of(in.f32());
    case 5: return payload_of<SavedName>(in.string());
    case 6: return payload_of(in.string());
    case 7: return payload_of(read_object_ref(in));
    // Goes back into read_saved_value for each member, which is where the level and the memory
    // budget are checked again.
    case 8: return payload_of<SavedStruct>(read_counted_values(in));
    case 9: return payload_of<SavedArray>(read_counted_values(in));
    case 10: {
      auto object = read_object_ref(in);
      if (!object) return std::nullopt;
      auto function = in.string();
      if (!function) return std::nullopt;
      return Payload{SavedDelegate{std::move(*object), std::move(*function)}};
    }
    // Calls from read_saved_value do not get here, as it has already refused tags above
    // kSavedValueTagMax.
    default: return std::nullopt;
  }
}

// Reads the flag byte of an optional part; `read_part` fills the part when
// the flag is exactly 1. False when a read failed.
template <class T, class ReadPart>
bool read_optional(SaveReader& in, std::optional<T>& part, ReadPart read_part) {
  const std::optional<std::uint8_t> flag = in.u8();
  if (!flag) return false;
  // A flag of 0, but also one of 2, means the part is absent: the read succeeds and the cursor
  // stands right after the flag.
  if (*flag != kOptionalPresent) return true;
  part = read_part();
  // A part that was announced but could not be read is still empty here, and that rejects the
  // record.
  return part.has_value();
}

std::optional<Timer> read_timer(SaveReader& in) {
  const auto rate = in.f32();
  const auto left = in.f32();
  const auto looping = in.flag_byte();
  // The three reads run before any is checked; one failure drops the timer, so what the others
  // gave no longer matters.
  if (!rate || !left || !looping) return std::nullopt;
  return Timer{*rate, *left, *looping};
}

std::optional<SavedAnim> read_anim(SaveReader& in) {
  auto sequence = in.string();
  if (!sequence) return std::nullopt;
  const auto frame = in.f32();
  const auto rate = in.f32();
  const auto looping = in.flag_byte();
  if (!frame || !rate || !looping) return std::nullopt;
  return SavedAnim{std::move(*sequence), *frame, *rate, *looping};
}

std::optional<SavedStateCode> read_state_code(SaveReader& in) {
  auto entry = in.string();
  if (!entry) return std::nullopt;
  const auto statement = in.u32();
  if (!statement) return std::nullopt;
  return SavedStateCode{std::move(*entry), *statement};
}

std::optional<SavedActor> read_actor(SaveReader& in) {
  SavedActor actor;
  auto name = in.string();
  if (!name) return std::nullopt;
  auto class_name = in.string();
  if (!class_name) return std::nullopt;
  auto values = read_counted_values(in);
  if (!values) return std::nullopt;
  actor.name = std::move(*name);
  actor.class_name = std::move(*class_name);
  actor.values = std::move(*values);
  // The lambda delays the read until the flag has been seen, so an absent state takes its flag
  // byte and nothing more.
  if (!read_optional(in, actor.state, [&] { return in.string(); })) return std::nullopt;
  if (!read_optional(in, actor.state_code, [&] { return read_state_code(in); })) {
    return std::nullopt;
  }
  if (!read_optional(in, actor.sleep, [&] { return in.f32(); })) return std::nullopt;
  if (!read_optional(in, actor.timer, [&] { return read_timer(in); })) return std::nullopt;
  if (!read_optional(in, actor.anim, [&] { return read_anim(in); })) return std::nullopt;
  return actor;
}

std::optional<SavedObject> read_object(SaveReader& in) {
  auto class_name = in.string();
  if (!class_name) return std::nullopt;
  auto values = read_counted_values(in);
  if (!values) return std::nullopt;
  return SavedObject{std::move(*class_name), std::move(*values)};
}

// A u32 count, then that many records read by `read_record`.
template <class T, class ReadRecord>
std::optional<std::vector<T>> read_records(SaveReader& in, std::size_t min_record_size,
                                           ReadRecord read_record) {
  const std::optional<std::uint32_t> count = in.u32();
  if (!count) return std::nullopt;
  std::vector<T> records;
  // The file's count sets the number of turns below but not the memory taken in advance.
  records.reserve(save_reserve_count(in, *count, min_record_size));
  for (std::uint32_t i = 0; i < *count; ++i) {
    std::optional<T> record = read_record(in);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

// This and the next three functions turn the package reader's result into an optional, so the code
// above them knows only one form of failure.
std::optional<std::uint8_t> SaveReader::u8() {
  auto v = reader_.read_u8();
  return v ? std::optional<std::uint8_t>(*v) : std::nullopt;
}

std::optional<std::uint32_t> SaveReader::u32() {
  auto v = reader_.read_u32();
  return v ? std::optional<std::uint32_t>(*v) : std::nullopt;
}

std::optional<std::int32_t> SaveReader::i32() {
  auto v = reader_.read_i32();
  return v ? std::optional<std::int32_t>(*v) : std::nullopt;
}

std::optional<float> SaveReader::f32() {
  auto v = reader_.read_f32();
  return v ? std::optional<float>(*v) : std::nullopt;
}

std::optional<bool> SaveReader::flag_byte() {
  const std::optional<std::uint8_t> v = u8();
  // Unlike the flag of an optional part, a 2 counts as true here; written again, it becomes 1.
  return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

std::optional<std::string> SaveReader::string() {
  const std::optional<std::uint32_t> length = u32();
  if (!length) return std::nullopt;
  auto bytes = reader_.read_bytes(*length);
  if (!bytes) return std::nullopt;
  // Copies the characters out of the borrowed bytes, so the text may outlive the buffer.
  std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::size_t save_reserve_count(const SaveReader& reader, std::uint32_t count,
                               std::size_t min_record_size) {
  // With a count of 1000000, 170 bytes left and records of at least 17 bytes, this gives
  // min(1000000, 10, 4096) = 10. The least size is a divisor and must not be zero.
  return std::min({static_cast<std::size_t>(count), reader.remaining() / min_record_size,
                   kMaxSaveReserve});
}

std::optional<SavedValue> read_saved_value(SaveReader& reader) {
  // `level` counts the values that are already open: a value directly in a list enters with 0, its
  // own elements with 1. An entry with 64 would be the 65th level, the same one the writer
  // refuses.
  if (reader.level >= kMaxSavedValueNesting) return std::nullopt;
  // Each value pays a flat sizeof(SavedValue) before its tag is read, and nested values pay for
  // themselves. The characters of strings and names are not counted, and nothing is paid back on
  // failure.
  if (!reader.take_value_bytes(sizeof(SavedValue))) return std::nullopt;
  const std::optional<std::uint8_t> tag = reader.u8();
  if (!tag || *tag > kSavedValueTagMax) return std::nullopt;
  ++reader.level;
  std::optional<SavedValue::Payload> payload = read_value_payload(reader, *tag);
  // Stands before the payload check, so that a failed read also leaves the level as it was.
  --reader.level;
  if (!payload) return std::nullopt;
  return SavedValue{std::move(*payload)};
}

// A count of 0 gives an empty list, which is a success and differs from nothing.
std::optional<SavedValueList> read_saved_values(SaveReader& reader, std::uint32_t count) {
  SavedValueList values;
  values.reserve(save_reserve_count(reader, count, kMinValueBytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::optional<SavedValue> value = read_saved_value(reader);
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  return values;
}

SavedBytes serialise_save_game(const SaveGame& save) {
  SaveSink out;
  // The magic goes in as bare characters without a length, so out.string would be wrong for it.
  out.bytes.assign(kSaveMagicV2.begin(), kSaveMagicV2.end());
  // Must come before the fields it covers, since a refusal names the record set last.
  out.at_record("the header");
  out.string(save.map_name);
  out.f32(save.clock);
  out.u32(save.spawn_counter);
  out.string(save.player_name);
  out.at_record("the world info");
  write_value_list(out, save.world_info_values, 1);
  out.count(save.actors.size());
  // Ends at the first fault, which spares the work on the remaining actors; the object loop below
  // does the same.
  for (std::size_t i = 0; i < save.actors.size() && !out.fault; ++i) {
    // The actor's own name may be the text at fault: shown made valid.
    out.at_record(fmt::format("actor {} ({})", i, core::utf8_lossy(save.actors[i].name)));
    write_actor(out, save.actors[i]);
  }
  out.count(save.objects.size());
  for (std::size_t i = 0; i < save.objects.size() && !out.fault; ++i) {
    out.at_record(fmt::format("saved object {}", i));
    out.string(save.objects[i].class_name);
    write_value_list(out, save.objects[i].values, 1);
  }
  // The only place where the fault decides the outcome: bytes gathered up to a refusal never leave
  // this function.
  if (out.fault) return core::Err{std::move(*out.fault)};
  // `bytes` is a member of a local, which a plain return would copy; the move avoids a second
  // buffer of the save's size.
  return std::move(out.bytes);
}

std::optional<SaveGame> parse_save_game(std::span<const std::uint8_t> bytes,
                                        std::uint64_t value_bytes) {
  // Must come first, as the view below covers 8 bytes whatever the size of the input.
  if (bytes.size() < kSaveMagicSize) return std::nullopt;
  const std::string_view magic(reinterpret_cast<const char*>(bytes.data()), kSaveMagicSize);
  const bool version2 = magic == kSaveMagicV2;
  if (!version2 && magic != kSaveMagicV1) return std::nullopt;

  // The cursor starts behind the magic, and the one budget in it is shared by the values of the
  // world info, the actors and the objects.
  SaveReader in(bytes.subspan(kSaveMagicSize), value_bytes);
  SaveGame save;
  auto map_name = in.string();
  if (!map_name) return std::nullopt;
  const auto clock = in.f32();
  const auto spawn_counter = in.u32();
  if (!clock || !spawn_counter) return std::nullopt;
  auto player_name = in.string();
  if (!player_name) return std::nullopt;
  auto world_info_values = read_counted_values(in);
  if (!world_info_values) return std::nullopt;
  auto actors = read_records<SavedActor>(in, kMinActorBytes, read_actor);
  if (!actors) return std::nullopt;
  save.map_name = std::move(*map_name);
  save.clock = *clock;
  save.spawn_counter = *spawn_counter;
  save.player_name = std::move(*player_name);
  save.world_info_values = std::move(*world_info_values);
  save.actors = std::move(*actors);
  // A version 1 file ends with its actors: its objects stay empty, and bytes that follow are not
  // looked at.
  if (version2) {
    auto objects = read_records<SavedObject>(in, kMinObjectBytes, read_object);
    if (!objects) return std::nullopt;
    save.objects = std::move(*objects);
  }
  return save;
}

}  // namespace qv7::world
