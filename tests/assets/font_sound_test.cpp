/*
 * Checks the font and sound decoders against bytes built in memory, comparing decoded values or
 * the exact error text. Valid samples are encoded by the support writers, decoded whole, and then
 * cut at each shorter length to see that the decoder reports the end of data. Layout details that
 * a matching writer and decoder could both get wrong are spelled out by hand with ByteWriter. The
 * version picks the layout, so writer and decoder must be given the same one.
 */
#include <gtest/gtest.h>

#include "assets/font.h"
#include "assets/sound.h"
#include "decode_checks.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;

// Not zero, so that an error or file range given relative to the buffer instead of the file shows
// up: 18 bytes in must read as 0x2012.
constexpr std::uint64_t kFontSoundBase = 0x2000;

// Builds a font that both layouts can hold. Characters must stay grouped by page, counting up from
// 0, because the paged layout stores no page number and gets it from the position. The lead value
// is 0 for versions that don't store it, or the round trip would not compare equal.
Font sample_font(std::uint16_t version) {
  Font font;
  font.characters = {{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 0}, {{9, 10, 11, 12}, 0},
                     {{13, 14, 15, 16}, 1}};
  font.pages = {7, -3};
  font.remap = {{65, 1}, {0xFFFF, 2}};
  font.lead_value = version >= kFontLeadValueVersion ? 0xC0FFEEu : 0;
  font.tail_value = 0x12345678;
  return font;
}

// The versions straddle both layout changes. The extra 0xDEAD given to the writer is absent from
// the expected font, so the comparison fails if the decoder lets it through.
TEST(Font, RoundTripsOnEachSideOfTheVersionSplits) {
  for (std::uint16_t version : {118, 119, 121, 122, 130}) {
    const Font font = sample_font(version);
    ByteWriter w;
    testing::write_font(w, version, font, 0xDEAD);
    auto decode = [version](Reader& r) { return decode_font(version, r); };
    auto decoded = testing::decode_all(w.data(), kFontSoundBase, decode);
    ASSERT_TRUE(decoded.ok()) << version;
    EXPECT_EQ(*decoded, font) << version;
    testing::expect_every_truncation_fails(w.data(), kFontSoundBase, decode);
  }
}

TEST(Font, PagedLayoutNumbersPagesByPosition) {
  // Two pages of three and one characters; the discarded word and no lead value.
  ByteWriter w;
  w.compact(2);
  w.compact(11).compact(3);
  // Twelve words make three characters of four, so the third one, characters[2], holds 8 to 11.
  for (std::uint32_t i = 0; i < 12; ++i) w.u32(i);
  w.compact(12).compact(1).u32(100).u32(101).u32(102).u32(103);
  w.u32(0xFFFFFFFF);          // discarded
  w.compact(0).u32(9);        // no remap pairs, tail value
  Reader reader(w.data(), kFontSoundBase);
  auto font = decode_font(118, reader);
  ASSERT_TRUE(font.ok()) << error_text(font);
  ASSERT_EQ(font->characters.size(), 4u);
  EXPECT_EQ(font->characters[2], (FontCharacter{{8, 9, 10, 11}, 0}));
  EXPECT_EQ(font->characters[3], (FontCharacter{{100, 101, 102, 103}, 1}));
  EXPECT_EQ(font->pages, (std::vector<std::int32_t>{11, 12}));
  EXPECT_EQ(font->lead_value, 0u);
  EXPECT_TRUE(font->remap.empty());
  EXPECT_EQ(font->tail_value, 9u);
  EXPECT_EQ(reader.remaining(), 0u);
}

TEST(Font, PagedLayoutPageIndexWrapsAtEightBits) {
  ByteWriter w;
  constexpr int kPages = 258;
  w.compact(kPages);
  for (int page = 0; page < kPages; ++page) {
    w.compact(page);
    // Only the pages past 255 get a character, so the two decoded characters show the wrap
    // directly: 256 becomes 0 and 257 becomes 1, while the page list itself keeps all 258 entries.
    if (page == 256 || page == 257) {
      w.compact(1).u32(page).u32(0).u32(0).u32(0);
    } else {
      w.compact(0);
    }
  }
  // Version 120 is still paged but has a lead value: the discarded word comes first, then lead
  // value 5, no remap pairs, and the tail value.
  w.u32(0).u32(5).compact(0).u32(6);
  auto font = testing::decode_all(w.data(), kFontSoundBase, [](Reader& r) { return decode_font(120, r); });
  ASSERT_TRUE(font.ok());
  ASSERT_EQ(font->characters.size(), 2u);
  EXPECT_EQ(font->characters[0].page, 0);
  EXPECT_EQ(font->characters[1].page, 1);
  EXPECT_EQ(font->pages.size(), 258u);
  EXPECT_EQ(font->lead_value, 5u);
}

TEST(Font, TruncatedAfterEachCharacter) {
  const Font font = sample_font(122);
  ByteWriter w;
  testing::write_font(w, 122, font);
  // Count (1 byte), then 17 bytes per character; each cut fails at the next cell.
  for (std::size_t k = 1; k < font.characters.size(); ++k) {
    // A character is four 32-bit words and a page byte. For k = 2 the cut is at 1 + 34 = 35, so
    // the error must name 0x2023 and the 4 bytes of the next word.
    const std::size_t start = 1 + 17 * k;
    Reader reader(std::span(w.data()).first(start), kFontSoundBase);
    EXPECT_EQ(error_text(decode_font(122, reader)), eof_text(kFontSoundBase + start, 4)) << k;
  }
}

TEST(Font, MalformedFontsFailCleanly) {
  struct Case {
    const char* what;
    std::uint16_t version;
    ByteVec bytes;
    std::string text;
  };
  ByteWriter lying_chars;
  lying_chars.compact(2).u32(1).u32(2).u32(3).u32(4).u8(0);  // second character missing
  ByteWriter lying_page_chars;
  lying_page_chars.compact(1).compact(5).compact(-1);
  ByteWriter many_remaps;
  many_remaps.compact(0).compact(0).u32(0).compact(200);
  // Count errors name the position just after the count. In the remap case two one-byte counts, a
  // four-byte word and the two-byte encoding of 200 end at 0x2008.
  const Case cases[] = {
      {"flat: character count lies", 122, lying_chars.take(), eof_text(kFontSoundBase + 18, 4)},
      {"paged: negative character count", 121, lying_page_chars.take(),
       "bad array count -1 at 0x2003"},
      {"flat: implausible remap count", 122, many_remaps.take(), "bad array count 200 at 0x2008"},
      {"empty", 122, {}, eof_text(kFontSoundBase, 1)},
  };
  for (const auto& c : cases) {
    Reader reader(c.bytes, kFontSoundBase);
    EXPECT_EQ(error_text(decode_font(c.version, reader)), c.text) << c.what;
  }
}

TEST(Sound, RoundTripsEveryEnvelope) {
  const ByteVec file = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  // An absent envelope, an empty byte list and an empty table are three different things, and each
  // must come back as the alternative it was written as.
  std::vector<SoundEnvelope> envelopes = {
      SoundEnvelope{},
      SoundEnvelope{std::vector<std::uint8_t>{1, 2, 255}},
      SoundEnvelope{std::vector<std::uint8_t>{}},
      SoundEnvelope{SoundEnvelopeTable{{1, 2, 3, 4}, {5, 6}}},
      SoundEnvelope{SoundEnvelopeTable{{0, 0, 0, 0}, {}}},
  };
  for (const auto& envelope : envelopes) {
    Sound sound;
    sound.format_name = 42;
    sound.envelope = envelope;
    sound.tail_value = 77;
    ByteWriter w;
    testing::write_sound(w, 127, sound, file, kFontSoundBase);
    auto decode = [](Reader& r) { return decode_sound(127, r); };
    auto decoded = testing::decode_all(w.data(), kFontSoundBase, decode);
    ASSERT_TRUE(decoded.ok());
    // Name index (1 byte), skip offset (4), count (1), then the file.
    sound.data = {kFontSoundBase + 6, file.size()};
    // The range can only be filled in after encoding, as it tells where the file landed: 0x2000 +
    // 6. The variant index in the message tells which kind of envelope failed.
    EXPECT_EQ(*decoded, sound) << envelope.index();
    testing::expect_every_truncation_fails(w.data(), kFontSoundBase, decode);
  }
}

TEST(Sound, OlderFilesStopAfterTheSoundFile) {
  Sound sound;
  sound.format_name = -1;
  sound.envelope = std::vector<std::uint8_t>{9};  // not written for version 126
  ByteWriter w;
  testing::write_sound(w, 126, sound, {1, 2, 3}, kFontSoundBase);
  w.u32(5);  // whatever follows is not read
  Reader reader(w.data(), kFontSoundBase);
  auto decoded = decode_sound(126, reader);
  ASSERT_TRUE(decoded.ok()) << error_text(decoded);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(decoded->envelope));
  // Fields an older file does not store keep these values, and the four unread bytes are the word
  // appended above.
  EXPECT_EQ(decoded->tail_value, 0xFFFFFFFFu);
  EXPECT_EQ(decoded->format_name, -1);
  EXPECT_EQ(decoded->data, (FileRange{kFontSoundBase + 6, 3}));
  EXPECT_EQ(reader.remaining(), 4u);
}

TEST(Sound, MalformedSoundsFailCleanly) {
  struct Case {
    const char* what;
    testing::SoundKnobs knobs;
    std::string text;
  };
  // The flag is reported as a signed number, so 0xFFFFFFFE reads as -2. In the last case the two
  // data bytes end at 0x2006 + 2 = 0x2008, and the knob moves the stored offset back by 2.
  const Case cases[] = {
      {"envelope flag 3", {.envelope_flag = 3}, "sound envelope flag 3"},
      {"envelope flag with the top bit", {.envelope_flag = 0xFFFFFFFE}, "sound envelope flag -2"},
      {"skip offset short", {.skip_error = -2}, "lazy byte array ends at 0x2008, skip offset says 0x2006"},
  };
  for (const auto& c : cases) {
    Sound sound;
    ByteWriter w;
    testing::write_sound(w, 130, sound, {1, 2}, kFontSoundBase, c.knobs);
    Reader reader(w.data(), kFontSoundBase);
    EXPECT_EQ(error_text(decode_sound(130, reader)), c.text) << c.what;
  }
}

}  // namespace
}  // namespace qv7::assets
