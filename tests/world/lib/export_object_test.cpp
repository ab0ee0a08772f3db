/*
 * Checks the outcomes of read_export_object on a package built in memory: decoded colours for a
 * sound palette, and an empty optional both for data that runs short and for a class without
 * native data. MaterialPackageWriter lays out the objects and parsed turns the built bytes into a
 * Package. The three reads run with stdout and stderr captured, because a failed read must report
 * itself through the result and print nothing.
 */
#include "world/lib/export_object.h"

#include <gtest/gtest.h>

#include "support/material_package.h"
#include "support/native_writer.h"
#include "support/tag_writer.h"

namespace qv7::world {
namespace {

using testing::ByteWriter;
using testing::ObjRef;

package::Package parsed(const testing::BuiltPackage& built) {
  package::PResult<package::Package> p = package::parse_package("Tex", "Tex.utx", built.bytes);
  if (!p.ok()) ADD_FAILURE() << p.error().text();
  return std::move(*p);
}

TEST(ReadExportObject, DecodesNativeDataAndFailsSilently) {
  testing::MaterialPackageWriter tex;
  const ObjRef palette =
      tex.add_palette("Pal", {{.b = 1, .g = 2, .r = 3, .a = 4}, {.b = 5, .g = 6, .r = 7, .a = 8}});
  // A palette whose count says three colours but whose data holds one.
  const ObjRef short_palette = tex.script().add_object(tex.engine_class("Palette"), 0, "Short", {});
  ByteWriter body;
  // An empty property list comes first, so the read gets past the properties and runs out in the
  // colours: a count of 3 followed by one.
  body.bytes(testing::property_list({}, tex.script().none()));
  testing::write_list(body, std::vector<assets::Color>{{.b = 1}}, testing::write_color,
                      {.count = 3});
  tex.script().builder().export_at(short_palette).body = body.take();
  // An object whose class has no native data.
  const ObjRef plain = tex.add_material("Shader", "Plain", {});
  const package::Package package = parsed(tex.build());

  const std::vector<std::string> palette_chain = {"Palette", "Object"};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Export references count from 1 while the reader takes an index from 0, so reference 1 is
  // export 0.
  const std::optional<assets::NativeData> good =
      read_export_object(package, static_cast<std::size_t>(palette - 1), palette_chain);
  const std::optional<assets::NativeData> truncated =
      read_export_object(package, static_cast<std::size_t>(short_palette - 1), palette_chain);
  const std::optional<assets::NativeData> none = read_export_object(
      package, static_cast<std::size_t>(plain - 1), std::vector<std::string>{"Shader", "Object"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  ASSERT_TRUE(good.has_value());
  const assets::PaletteData* colors = assets::native_as<assets::PaletteData>(*good);
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->colors.size(), 2u);
  EXPECT_FALSE(truncated.has_value());
  EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace qv7::world
