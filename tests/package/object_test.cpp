// Export decoding: every body kind written by the script-package writer reads
// back field for field, and the hand-made edge cases (flag-dependent fields,
// body class choice, deleted objects, size limits) behave as documented.

#include "package/object.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::package {
namespace {

using testing::BuiltPackage;
using testing::ByteVec;
using testing::ByteWriter;
using testing::PackageBuilder;
using testing::PropertySpec;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

Package parse(const BuiltPackage& built) {
  auto p = parse_package("Test", "Test.u", built.bytes);
  if (!p.ok()) ADD_FAILURE() << p.error().text();
  return std::move(p).value();
}

// Valid for export references only, which are positive and count from 1: reference 1 is export 0.
// Zero or an import's negative reference would wrap round to a huge index.
std::size_t index_of(ObjRef ref) { return static_cast<std::size_t>(ref) - 1; }

// Decodes with the chain of the export's own class alone, which is enough
// for the script classes (they name the body directly).
DecodedExport decode_own(const Package& p, ObjRef ref) {
  const std::vector<std::string> chain{std::string(export_class_name(p, index_of(ref)))};
  auto d = decode_export(p, index_of(ref), chain);
  if (!d.ok()) ADD_FAILURE() << d.error().text();
  return std::move(d).value();
}

// A copy of the body, so that it may outlive the decoded export.
template <class T>
T body_as(const DecodedExport& d) {
  // Throwing ends the test at once when the body is of another kind, so callers need no check of
  // their own before using the fields.
  const T* body = std::get_if<T>(&d.body);
  if (!body) throw std::runtime_error("unexpected body kind");
  return *body;
}

// The names of a struct's members, following `children` and then `next`.
std::vector<std::string> member_names(const Package& p, ObjRef first) {
  std::vector<std::string> names;
  // A reference of 0 ends the list, and so would an import's. The cap of 100 names stops a list
  // that loops back on itself, so that a broken link fails the comparison instead of hanging the
  // test.
  for (ObjRef ref = first; ref > 0 && names.size() < 100;) {
    names.emplace_back(object_name(p, ref));
    const DecodedExport d = decode_own(p, ref);
    // The link sits at a different depth in each kind of body: under `property.field` for a
    // property, under `structure.field` for whatever has a structure, such as a function or state,
    // and directly in `field` for simpler bodies such as an enum. Any other body ends the walk
    // with 0. A new body kind that has none of these shapes would silently cut the list short
    // here.
    ref = std::visit(
        [](const auto& b) -> ObjRef {
          using B = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<B, object_data::Property>) return b.property.field.next;
          else if constexpr (requires { b.structure; }) return b.structure.field.next;
          else if constexpr (requires { b.field; }) return b.field.next;
          else return 0;
        },
        d.body);
  }
  return names;
}

TEST(ExportDecoding, ScriptBodiesReadBackFromTheWriter) {
  ScriptPackageWriter w;
  const ObjRef object = w.import_class("Core", "Object");
  testing::ClassSpec def;
  def.name = "Thing";
  def.super = object;
  def.class_flags = 0x12;
  def.within = object;
  def.config_name = "Game";
  def.dependencies = {{object, 1, 0xABCD}};
  def.package_imports = {w.name("Core")};
  def.hide_categories = {w.name("Hidden")};
  def.probe_mask = 0x1122334455667788ull;
  def.state_flags = 0x4;
  def.line = 9;
  def.defaults = {{.name = w.name("Health"), .type = tag_type::kInt, .data = testing::le_i32(5)}};
  // The class is added first because the members below name it as their owner. The order in which
  // they are added is the order of the class's child list, which is checked further down.
  const ObjRef cls = w.add_class(def);
  const ObjRef pos =
      w.add_struct(cls, {.name = "Pos", .properties = {{.name = "X", .type = PropertyType::Float}}});
  const ObjRef mode = w.add_enum(cls, "EMode", {"Walk", "Run"});
  const ObjRef max = w.add_const(cls, "Max", "10");
  const ObjRef heal = w.add_function(
      cls, {.name = "Heal",
            .flags = testing::func_flag::kNative | testing::func_flag::kNet,
            .native_index = 300,
            .operator_precedence = 16,
            .rep_offset = 3,
            .params = {testing::param("Amount", PropertyType::Int),
                       testing::out_param("Result", PropertyType::Int)},
            .return_type = testing::ret(PropertyType::Bool),
            .locals = {{.name = "Tmp", .type = PropertyType::Int}}});
  const ObjRef plain_fn = w.add_function(cls, {.name = "Tick"});
  // The label table offset is 1 because the script set below begins with a one-byte stop token and
  // the table comes right after it. Changing that script means changing this number too.
  const ObjRef idle = w.add_state(cls, {.name = "Idle", .auto_state = true, .ignore_mask = 0xFF,
                                        .label_table_offset = 1});
  auto a = w.assembler();
  auto begin = a.label();
  a.bind(begin).stop();
  a.label_table({{w.name("Begin"), begin}}, w.none());
  // The scripts are attached after their owners were added, and before build(), which writes the
  // bodies out.
  w.set_script(idle, a.finish());
  auto b = w.assembler();
  b.return_().bool_true();
  w.set_script(heal, b.finish());
  const ObjRef text = w.add_text_buffer(cls, "ScriptText", 4, 2, "class Thing;");

  const Package p = parse(w.build());

  const DecodedExport c = decode_own(p, cls);
  EXPECT_EQ(c.class_name, "Class");
  EXPECT_TRUE(c.properties.empty());
  ASSERT_TRUE(c.frame.has_value());
  EXPECT_EQ(c.frame->node, cls);
  EXPECT_EQ(c.frame->offset, -1);
  const auto cb = body_as<object_data::Class>(c);
  EXPECT_EQ(cb.structure.field.super_field, object);
  EXPECT_EQ(name_text(p, cb.structure.friendly_name), "Thing");
  EXPECT_EQ(cb.structure.line, 9u);
  EXPECT_EQ(cb.state.probe_mask, 0x1122334455667788ull);
  EXPECT_EQ(cb.state.state_flags, 0x4u);
  EXPECT_EQ(cb.class_.class_flags, 0x12u);
  EXPECT_EQ(cb.class_.within, object);
  EXPECT_EQ(name_text(p, cb.class_.config_name), "Game");
  EXPECT_EQ(cb.class_.dependencies, (std::vector<Dependency>{{object, 1, 0xABCD}}));
  ASSERT_EQ(cb.class_.hide_categories.size(), 1u);
  EXPECT_EQ(name_text(p, static_cast<std::uint64_t>(cb.class_.hide_categories[0])), "Hidden");
  ASSERT_EQ(cb.defaults.size(), 1u);
  EXPECT_EQ(name_text(p, cb.defaults[0].name), "Health");
  EXPECT_TRUE(c.rest.empty());
  // Walks the child list from its head through the members' links, so it checks the links between
  // the exports as well as the names.
  EXPECT_EQ(member_names(p, cb.structure.children),
            (std::vector<std::string>{"Pos", "EMode", "Max", "Heal", "Tick", "Idle"}));

  const auto st = body_as<object_data::Struct>(decode_own(p, pos));
  EXPECT_TRUE(st.defaults.empty());
  EXPECT_EQ(member_names(p, st.structure.children), (std::vector<std::string>{"X"}));

  const auto en = body_as<object_data::Enum>(decode_own(p, mode));
  ASSERT_EQ(en.names.size(), 2u);
  EXPECT_EQ(name_text(p, static_cast<std::uint64_t>(en.names[1])), "Run");
  EXPECT_EQ(body_as<object_data::Const>(decode_own(p, max)).value, "10");

  const auto fn = body_as<object_data::Function>(decode_own(p, heal));
  // The fields are the native index, the operator precedence, the flags and the replication
  // offset. The flags 0x440 are the native and net flags given above, joined.
  EXPECT_EQ(fn.function, (FunctionData{300, 16, 0x440, 3}));
  // The return token and its operand load as one byte each, giving 2, yet they form a single
  // statement, with the operand nested in it.
  EXPECT_EQ(fn.structure.script_size, 2u);
  ASSERT_EQ(fn.structure.script.size(), 1u);
  EXPECT_EQ(fn.structure.script[0].op, 0x04);
  // The function's list holds the parameters, then the return value under the name the writer
  // gives it, then the locals.
  EXPECT_EQ(member_names(p, fn.structure.children),
            (std::vector<std::string>{"Amount", "Result", "ReturnValue", "Tmp"}));
  // Goes through the same list again to collect the flags, so entry n here belongs to name n
  // above.
  const std::vector<std::uint32_t> member_flags = [&] {
    std::vector<std::uint32_t> flags;
    for (ObjRef r = fn.structure.children; r > 0;) {
      const auto prop = body_as<object_data::Property>(decode_own(p, r)).property;
      flags.push_back(prop.property_flags);
      r = prop.field.next;
    }
    return flags;
  }();
  // 0x80 marks a parameter. The out parameter adds 0x100 and the return value 0x400, which gives
  // 0x180 and 0x480, and the local has no flags.
  EXPECT_EQ(member_flags, (std::vector<std::uint32_t>{0x80, 0x180, 0x480, 0}));
  // This function was added without the net flag, so its body has no replication offset to read.
  // If the reader took one regardless, it would run past the fields that were written.
  EXPECT_EQ(body_as<object_data::Function>(decode_own(p, plain_fn)).function.rep_offset, std::nullopt);

  const auto state = body_as<object_data::State>(decode_own(p, idle));
  // Comes from `auto_state`; no state flags were set directly.
  EXPECT_EQ(state.state.state_flags, 0x2u);
  EXPECT_EQ(state.state.ignore_mask, 0xFFu);
  EXPECT_EQ(state.state.label_table_offset, 1u);
  ASSERT_EQ(state.structure.script.size(), 2u);
  // Refers into `state`, which is a copy held by this test, so it stays valid to the end. Only
  // Begin is listed, as the closing None entry is not kept as a label.
  const auto& labels = std::get<operand::Labels>(state.structure.script[1].operands[0]);
  ASSERT_EQ(labels.value.size(), 1u);
  EXPECT_EQ(name_text(p, labels.value[0].name), "Begin");

  const auto tb = body_as<object_data::TextBuffer>(decode_own(p, text));
  EXPECT_EQ(tb.pos, 4u);
  EXPECT_EQ(tb.top, 2u);
  EXPECT_EQ(tb.text, "class Thing;");
}

TEST(ExportDecoding, EveryPropertyKindWithItsFields) {
  ScriptPackageWriter w;
  const ObjRef object = w.import_class("Core", "Object");
  const ObjRef cls = w.add_class({.name = "Thing", .super = object, .has_stack = false});
  const ObjRef st = w.add_struct(cls, {.name = "Pos"});
  const ObjRef en = w.add_enum(cls, "EMode", {"A"});
  // The index is the position of the kind among the alternatives of the decoded `kind` variant.
  // Reordering those alternatives therefore breaks this table even when the decoding is right.
  struct Case {
    PropertySpec def;
    std::size_t kind_index;
  };
  // Flag 0x20 is what makes a replication offset present, and only the second row sets it. The
  // delegate's -5 is expected back just as it was written, with nothing looked up for it.
  const std::vector<Case> cases = {
      {{.name = "B", .type = PropertyType::Byte, .ref = en}, 0},
      {{.name = "I", .type = PropertyType::Int, .flags = 0x20, .rep_offset = 7}, 1},
      {{.name = "Flag", .type = PropertyType::Bool}, 2},
      {{.name = "F", .type = PropertyType::Float, .category = "Stats"}, 3},
      {{.name = "N", .type = PropertyType::Name}, 4},
      {{.name = "S", .type = PropertyType::Str}, 5},
      {{.name = "S8", .type = PropertyType::String, .array_dim = 4, .element_size = 8}, 6},
      {{.name = "P", .type = PropertyType::Pointer}, 7},
      {{.name = "O", .type = PropertyType::Object, .ref = object}, 8},
      {{.name = "C", .type = PropertyType::Class, .ref = object, .ref2 = cls}, 9},
      {{.name = "A", .type = PropertyType::Array, .inner = {{.name = "A", .type = PropertyType::Int}}}, 10},
      {{.name = "FA", .type = PropertyType::FixedArray, .count = 3,
        .inner = {{.name = "FA", .type = PropertyType::Float}}}, 11},
      {{.name = "M", .type = PropertyType::Map,
        .inner = {{.name = "K", .type = PropertyType::Name}, {.name = "V", .type = PropertyType::Int}}}, 12},
      {{.name = "St", .type = PropertyType::Struct, .ref = st}, 13},
      {{.name = "D", .type = PropertyType::Delegate, .ref = -5}, 14},
  };
  // Runs parallel to the cases: refs[10] is the array property, refs[12] the map. The numbers used
  // below rely on that order, so a row put in the middle shifts them.
  std::vector<ObjRef> refs;
  for (const Case& c : cases) refs.push_back(w.add_property(cls, c.def));
  const Package p = parse(w.build());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].def.name);
    const DecodedExport d = decode_own(p, refs[i]);
    const PropertyData prop = body_as<object_data::Property>(d).property;
    EXPECT_EQ(prop.kind.index(), cases[i].kind_index);
    EXPECT_EQ(prop.array_dim, cases[i].def.array_dim);
    EXPECT_EQ(prop.element_size, cases[i].def.element_size);
    EXPECT_EQ(name_text(p, prop.category), cases[i].def.category);
    // Covers both sides of the flag: 7 where it is set, and no value at all, rather than 0, where
    // it is not.
    EXPECT_EQ(prop.rep_offset, cases[i].def.flags & 0x20 ? std::optional<std::uint16_t>(7) : std::nullopt);
    EXPECT_TRUE(d.rest.empty());
  }
  using namespace property_kind;
  auto kind_of = [&](std::size_t i) {
    return body_as<object_data::Property>(decode_own(p, refs[i])).property.kind;
  };
  EXPECT_EQ(std::get<Byte>(kind_of(0)).enum_, en);
  EXPECT_EQ(std::get<Object>(kind_of(8)).class_, object);
  EXPECT_EQ(std::get<Class>(kind_of(9)), (Class{object, cls}));
  const ObjRef inner = std::get<Array>(kind_of(10)).inner;
  EXPECT_EQ(object_name(p, inner), "A");
  // The element property belongs to the array property, not to the class, so it does not turn up
  // in the class's own child list.
  EXPECT_EQ(outer_of(p, inner), refs[10]);
  EXPECT_EQ(std::get<FixedArray>(kind_of(11)).count, 3);
  const Map map = std::get<Map>(kind_of(12));
  EXPECT_EQ(object_name(p, map.key), "K");
  EXPECT_EQ(object_name(p, map.value), "V");
  EXPECT_EQ(std::get<Struct>(kind_of(13)).struct_, st);
  EXPECT_EQ(std::get<Delegate>(kind_of(14)).function, -5);

  // The bytes are a harmless header with no data for any kind after it, so the class name alone
  // decides the outcome. An unknown kind has to be an error because the length of its fields
  // cannot be known.
  const ByteVec header{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  Reader r{Bytes(header)};
  auto unknown = read_property_data(r, "FooProperty");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text(), "unknown property class FooProperty");
}

// A package of hand-written export bodies, for the edge cases.
struct RawPackage {
  // The builder must be declared before `none`, whose initializer uses it: members are initialized
  // in the order of their declaration.
  PackageBuilder b;
  std::int32_t none = b.name("None");

  // The export always gets the class Object, which does not matter here: these tests pass the
  // class chain to decode_with() themselves, and that chain decides how the body is read.
  ObjRef add(std::string_view name, ByteVec body, std::uint32_t flags = 0) {
    return b.add_export({.class_ref = b.add_import("Core", "Class", "Object"),
                         .name = b.name(name), .flags = flags, .body = std::move(body)});
  }
};

PResult<DecodedExport> decode_with(const Package& p, ObjRef ref, std::vector<std::string> chain) {
  return decode_export(p, index_of(ref), chain);
}

TEST(ExportDecoding, BodyClassComesFromTheFirstKnownChainEntry) {
  RawPackage raw;
  // A property list with one entry, followed by two bytes that belong to no property.
  const ByteVec list_then_pixels = [&] {
    ByteVec v = testing::property_list({{.name = raw.b.name("Size"), .type = tag_type::kInt,
                                         .data = testing::le_i32(4)}}, raw.none);
    v.insert(v.end(), {0xDE, 0xAD});
    return v;
  }();
  const ObjRef tex = raw.add("Screen", list_then_pixels);
  const ObjRef actor = raw.add("Actor0", testing::property_list({}, raw.none));
  const BuiltPackage built = raw.b.build();
  const Package p = parse(built);

  // MyScreen is not a known body class, so the search moves on and stops at ScriptedTexture.
  // Texture is never reached, although it would come next.
  auto d = decode_with(p, tex, {"MyScreen", "ScriptedTexture", "Texture", "Object"});
  ASSERT_TRUE(d.ok()) << d.error().text();
  EXPECT_EQ(d->class_name, "ScriptedTexture");
  // For this class the property list is read and what follows it is handed on undecoded, in
  // `rest`.
  EXPECT_TRUE(std::holds_alternative<object_data::Unparsed>(d->body));
  ASSERT_EQ(d->properties.size(), 1u);
  EXPECT_EQ(ByteVec(d->rest.begin(), d->rest.end()), (ByteVec{0xDE, 0xAD}));
  // `rest_offset` is a position in the file: the start of the body plus its length, less the two
  // bytes left over.
  EXPECT_EQ(d->rest_offset, built.body_offsets[index_of(tex)] + list_then_pixels.size() - 2);

  // Actor is no body class of its own, so the first chain ends at Object. An empty chain gives the
  // same result.
  for (const auto& chain : {std::vector<std::string>{"MyActor", "Actor", "Object"},
                            std::vector<std::string>{}}) {
    auto a = decode_with(p, actor, chain);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->class_name, "Object");
    EXPECT_TRUE(std::holds_alternative<object_data::Plain>(a->body));
  }
  // Names are compared without regard to case, and the result has the known spelling. The whole
  // name must match: "mypackage" is passed over even though it ends in "package".
  EXPECT_EQ(choose_body_class(std::vector<std::string>{"CLASS"}).name, "Class");
  EXPECT_EQ(choose_body_class(std::vector<std::string>{"mypackage", "package"}).name, "Package");
}

TEST(ExportDecoding, StateFramesAndPlainObjects) {
  RawPackage raw;
  ByteWriter no_offset;
  // The first value is the frame's node. With a node of 0 no offset is stored, so the property
  // list starts right after the u32.
  no_offset.compact(0).compact(3).u64(9).u32(2);
  no_offset.bytes(testing::property_list({}, raw.none));
  const ObjRef a = raw.add("A", no_offset.take(), package::kObjectFlagHasStateFrame);
  ByteWriter with_offset;
  // With a node of 5 one more compact value follows, the offset of -7.
  with_offset.compact(5).compact(3).u64(9).u32(2).compact(-7);
  with_offset.bytes(testing::property_list({}, raw.none));
  const ObjRef b = raw.add("B", with_offset.take(), package::kObjectFlagHasStateFrame);
  const Package p = parse(raw.b.build());

  auto da = decode_with(p, a, {"Actor"});
  ASSERT_TRUE(da.ok()) << da.error().text();
  EXPECT_EQ(da->frame, (StateFrame{0, 3, 9, 2, std::nullopt}));
  // Nothing left over shows that the list was found at the right place. An offset read by mistake,
  // or missed, would shift everything after the frame.
  EXPECT_TRUE(da->rest.empty());
  auto db = decode_with(p, b, {"Actor"});
  ASSERT_TRUE(db.ok()) << db.error().text();
  EXPECT_EQ(db->frame, (StateFrame{5, 3, 9, 2, -7}));
  EXPECT_TRUE(db->rest.empty());
}

TEST(ExportDecoding, DeletedObjectsNeedAnExactSecondList) {
  RawPackage raw;
  const TagSpec delete_me{.name = raw.b.name("bDeleteMe"), .type = tag_type::kBool, .bool_value = true};
  const ByteVec first = testing::property_list({delete_me}, raw.none);
  const ByteVec second = testing::property_list(
      {{.name = raw.b.name("Tag"), .type = tag_type::kInt, .data = testing::le_i32(1)}}, raw.none);
  // The first list and the tail are taken by value, so the lists shared by the cases below stay
  // unchanged.
  auto concat = [](ByteVec a, const ByteVec& b, ByteVec tail = {}) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  };
  // Four bodies, of which the first alone counts as deleted. The second has one byte too many
  // after its second list, the third a second list that cannot be read to its end, and in the
  // fourth bDeleteMe is present but false.
  const ObjRef exact = raw.add("Exact", concat(first, second));
  const ObjRef extra_byte = raw.add("Extra", concat(first, second, {0x00}));
  const ObjRef broken = raw.add("Broken", concat(first, {0x7F}));
  const ObjRef not_deleted = raw.add(
      "Kept", concat(testing::property_list({{.name = delete_me.name, .type = tag_type::kBool}},
                                            raw.none),
                     second));
  const Package p = parse(raw.b.build());

  auto d = decode_with(p, exact, {"Package"});
  ASSERT_TRUE(d.ok()) << d.error().text();
  ASSERT_TRUE(std::holds_alternative<object_data::Deleted>(d->body));
  // The second list's one property, Tag, is kept apart from the properties of the first list.
  EXPECT_EQ(std::get<object_data::Deleted>(d->body).extra.size(), 1u);
  EXPECT_TRUE(d->rest.empty());

  // A second list that does not fit is no error. The object is then plain, and everything after
  // the first list is left over.
  for (ObjRef ref : {extra_byte, broken, not_deleted}) {
    SCOPED_TRACE(std::string(object_name(p, ref)));
    auto plain = decode_with(p, ref, {"Package"});
    ASSERT_TRUE(plain.ok()) << plain.error().text();
    EXPECT_TRUE(std::holds_alternative<object_data::Plain>(plain->body));
    // `first` gives the right length for the Kept case too, although its list was written
    // separately: a bool's value is a bit within the tag, so true and false take the same space.
    EXPECT_EQ(plain->rest_offset, p.exports[index_of(ref)].serial_offset +
                                      static_cast<std::int64_t>(first.size()));
  }
}

// The declared size is passed apart from the script bytes, so a test can make the two disagree.
ByteVec struct_body(std::int32_t none, std::uint32_t script_size, const ByteVec& script,
                    const ByteVec& tail = {}) {
  ByteWriter w;
  // Seven compact values of one byte each and three u32 values put the script 7 + 12 = 19 bytes
  // into the body. This holds as long as the index of None fits in one byte.
  w.compact(none).compact(0).compact(0).compact(0).compact(0).compact(none).compact(0);
  w.u32(1).u32(2).u32(script_size).bytes(script).bytes(tail);
  return w.take();
}

TEST(ExportDecoding, StructSizeLimitsAndTrailingBytes) {
  RawPackage raw;
  // One string constant that fills the limit exactly: 1 op byte, 0xFFFFE characters and the
  // closing zero make 0x100000. A string has no compact operand, so its size in the file equals
  // its loaded size.
  ByteVec biggest{0x1F};
  biggest.resize(0x100000 - 1, 'a');
  biggest.push_back(0);
  const ObjRef at_limit = raw.add("AtLimit", struct_body(raw.none, 0x100000, biggest));
  // No script bytes follow, and the expected message is still about the size, so the limit must be
  // checked before any of the script is read.
  const ObjRef over = raw.add("Over", struct_body(raw.none, 0x100001, {}));
  const ObjRef trailing = raw.add("Trailing", struct_body(raw.none, 1, {0x0B}, {0xAA, 0xBB}));
  const ObjRef bad_code = raw.add("BadCode", struct_body(raw.none, 1, {0x2B}));
  const Package p = parse(raw.b.build());

  auto ok = decode_with(p, at_limit, {"Struct"});
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(body_as<object_data::Struct>(*ok).structure.script_size, 0x100000u);

  auto too_big = decode_with(p, over, {"Struct"});
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().text(), "implausible script size 0x100001");

  auto t = decode_with(p, trailing, {"Struct"});
  ASSERT_TRUE(t.ok()) << t.error().text();
  // A struct's bytes after the script are not taken for a list of defaults; they are handed on in
  // `rest`.
  EXPECT_TRUE(body_as<object_data::Struct>(*t).defaults.empty());
  EXPECT_EQ(ByteVec(t->rest.begin(), t->rest.end()), (ByteVec{0xAA, 0xBB}));

  // Read as a function, though the body ends with the script. The structure part comes first and
  // fails there, so the missing function fields do not matter.
  auto bad = decode_with(p, bad_code, {"Function"});
  ASSERT_FALSE(bad.ok());
  // 19 is the length of what struct_body() writes before the script. The message adds 1 because an
  // unknown token is reported just past its op byte.
  const std::uint64_t code_at = static_cast<std::uint64_t>(p.exports[index_of(bad_code)].serial_offset) + 19;
  EXPECT_EQ(bad.error().text(),
            fmt::format("bytecode at script offset 0x1 (file {:#x}): unknown token 0x2b", code_at + 1));
}

}  // namespace
}  // namespace qv7::package
