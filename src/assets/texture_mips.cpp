/*
 * Decodes the native data of texture exports into mip descriptions and raw fire records. Each list
 * goes through read_native_array with a small callback that reads one record. The callbacks
 * consume fields in stored order from the shared reader, and the first failed read ends the
 * decode.
 */
#include "assets/texture_mips.h"

#include "package/native_array.h"

namespace qv7::assets {
namespace {

// Must equal the last TextureFormat enumerator; the enum has no gaps, so one comparison validates
// a byte.
constexpr std::uint8_t kLastTextureFormat = 11;
constexpr std::size_t kFireRecordSize = 8;

PResult<Mip> read_mip(Reader& reader) {
  Mip mip;
  QV7_TRY(package::Bytes pixels, reader.read_lazy_byte_array());
  // Must come straight after the pixel read: the range ends where the reader stands now, before
  // width moves it on.
  mip.data = file_range_behind(reader, pixels.size());
  QV7_TRY(mip.width, reader.read_u32());
  QV7_TRY(mip.height, reader.read_u32());
  QV7_TRY(mip.ubits, reader.read_u8());
  QV7_TRY(mip.vbits, reader.read_u8());
  return mip;
}

PResult<FireRecord> read_fire_record(Reader& reader) {
  QV7_TRY(package::Bytes bytes, reader.read_bytes(kFireRecordSize));
  FireRecord record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

}  // namespace

std::optional<TextureFormat> texture_format_from_byte(std::uint8_t value) {
  if (value > kLastTextureFormat) return std::nullopt;
  return static_cast<TextureFormat>(value);
}

PResult<std::vector<Mip>> read_texture_mips(Reader& reader) {
  return read_native_array(reader, read_mip);
}

PResult<std::vector<FireRecord>> read_fire_records(Reader& reader) {
  return read_native_array(reader, read_fire_record);
}

PResult<ProceduralTexture> decode_texture(Reader& reader, std::string_view class_name) {
  ProceduralTexture texture;
  QV7_TRY(texture.mips, read_texture_mips(reader));
  // For other classes fire_records stays empty and nothing after the mips is read.
  if (class_name == "FireTexture") {
    QV7_TRY(texture.fire_records, read_fire_records(reader));
  }
  return texture;
}

}  // namespace qv7::assets
