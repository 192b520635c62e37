// The VGA font loader: the real console font, and PSF files built here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/little_endian.h"
#include "pc/utf8.h"
#include "vga/font.h"

namespace {

using host::VgaFont;

// ---- PSF files made to order ------------------------------------------------

// A glyph whose lines say which glyph of the file it is.
std::array<std::uint8_t, 16> GlyphPattern(std::size_t glyph) {
  std::array<std::uint8_t, 16> rows{};
  for (std::size_t line = 0; line < 16; ++line) {
    rows[line] = static_cast<std::uint8_t>(glyph * 7 + line * 31 + 1);
  }
  return rows;
}

// What a font file gives each glyph: the code points, and sequences (a
// base character with combining marks) that must not count as characters.
struct GlyphEntry {
  // Each of these characters is drawn with this glyph.
  std::vector<char32_t> code_points;
  std::vector<std::vector<char32_t>> sequences;
};

// The glyphs stored in reverse code page 437 order, each glyph giving its
// character as the file's table does; glyph 255 (code 0's place) holds a
// private-use character, since code 0 looks like a space.
std::vector<GlyphEntry> ReversedCp437() {
  std::vector<GlyphEntry> entries(256);
  for (std::size_t glyph = 0; glyph < 256; ++glyph) {
    // 'A' is code 65 and so lies at glyph 190. A loader that took glyph numbers for codes would
    // get the order wrong.
    const std::size_t code = 255 - glyph;
    entries[glyph].code_points = {code == 0 ? char32_t{0xE000} : pc::kCp437[code]};
  }
  // More than one code point for a glyph, and a sequence that mentions a
  // code point (U+2593, the dark shade) on another glyph first.
  entries[255 - 'A'].code_points.push_back(0x0391);  // Greek capital alpha looks like A
  // This is the glyph of code FFh. The dark shade's own glyph is 255 - B2h = 77, so a reader that
  // counted members of sequences would meet U+2593 here first and take the wrong glyph.
  entries[0].sequences.push_back({0x2593, 0x0301});
  return entries;
}

void PutUtf8(std::vector<std::uint8_t>& out, char32_t cp) {
  std::string text;
  pc::AppendUtf8(text, cp);
  out.insert(out.end(), text.begin(), text.end());
}

// Writes 16 bytes a glyph whatever height or width the header claims. 256 glyphs are thus 4096
// bytes, the figure the cut positions below are built on.
void PutGlyphs(std::vector<std::uint8_t>& out, std::size_t count) {
  for (std::size_t g = 0; g < count; ++g) {
    const auto rows = GlyphPattern(g);
    out.insert(out.end(), rows.begin(), rows.end());
  }
}

// In the mode byte, bit 0 means 512 glyphs instead of 256, bit 1 a Unicode table and bit 2
// sequences in it. The table is written even when the mode denies it, so mode 0x00 tests that the
// loader goes by the header.
std::vector<std::uint8_t> Psf1(const std::vector<GlyphEntry>& entries, std::uint8_t mode = 0x02,
                               std::uint8_t height = 16) {
  std::vector<std::uint8_t> out = {0x36, 0x04, mode, height};
  const std::size_t count = (mode & 1) ? 512 : 256;
  PutGlyphs(out, count);
  for (std::size_t g = 0; g < count; ++g) {
    // With 512 glyphs the entries cover only the first 256; the others get an empty table entry,
    // just its end mark.
    if (g < entries.size()) {
      for (char32_t cp : entries[g].code_points)
        pc::AppendLe16(out, static_cast<std::uint16_t>(cp));
      for (const auto& sequence : entries[g].sequences) {
        // 0xFFFE opens a sequence, and 0xFFFF below ends the glyph's entry. The table has no glyph
        // numbers, so a reader knows the glyph only by counting end marks, and each glyph needs
        // one.
        pc::AppendLe16(out, static_cast<std::uint16_t>(0xFFFE));
        for (char32_t cp : sequence) pc::AppendLe16(out, static_cast<std::uint16_t>(cp));
      }
    }
    pc::AppendLe16(out, static_cast<std::uint16_t>(0xFFFF));
  }
  return out;
}

// The header is eight 32-bit words, the signature included, which makes the 32 bytes it states. As
// in Psf1, the table is written whether or not `flags` announces it.
std::vector<std::uint8_t> Psf2(const std::vector<GlyphEntry>& entries, std::uint32_t flags = 1,
                               std::uint32_t width = 8, std::uint32_t height = 16) {
  std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  const std::uint32_t header_bytes = 32;
  pc::AppendLe32(out, 0);
  pc::AppendLe32(out, header_bytes);
  pc::AppendLe32(out, flags);
  pc::AppendLe32(out, static_cast<std::uint32_t>(entries.size()));
  // Lines are padded to whole bytes: a width of 9 takes 2 bytes a line, so 32 for a glyph 16 lines
  // high.
  pc::AppendLe32(out, height * ((width + 7) / 8));
  pc::AppendLe32(out, height);
  pc::AppendLe32(out, width);
  PutGlyphs(out, entries.size());
  for (const GlyphEntry& entry : entries) {
    for (char32_t cp : entry.code_points) PutUtf8(out, cp);
    for (const auto& sequence : entry.sequences) {
      // 0xFE and 0xFF never occur in UTF-8, so they can mark sequences and ends of entries without
      // being taken for text.
      out.push_back(0xFE);
      for (char32_t cp : sequence) PutUtf8(out, cp);
    }
    out.push_back(0xFF);
  }
  return out;
}

// Why `bytes` or the file at `path` is not a font; "" when it is.
std::string ParseError(const std::vector<std::uint8_t>& bytes) {
  VgaFont font;
  return host::ParsePsf(bytes, font);
}
std::string LoadError(const std::string& path) {
  VgaFont font;
  return host::LoadVgaFont(font, path);
}

// ---- Parsing ------------------------------------------------------------------

struct FormatCase {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class PsfFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(PsfFormatTest, PutsEveryGlyphAtItsCodePage437CodeThroughTheUnicodeTable) {
  VgaFont font;
  // An empty string means success, both here and from LoadVgaFont.
  ASSERT_EQ(host::ParsePsf(GetParam().bytes, font), "");
  // Starts at 1 because code 0 has no character of its own in the file and is checked apart.
  for (std::size_t code = 1; code < 256; ++code) {
    EXPECT_EQ(font.glyph_rows[code], GlyphPattern(255 - code)) << "code " << code;
  }
  // Code 0 is drawn as a space, whose glyph is that of code 20h.
  EXPECT_EQ(font.glyph_rows[0], GlyphPattern(255 - 0x20));
}

// Mode 0x06 announces sequences as well as the table, and 0x03 announces 512 glyphs with a table.
INSTANTIATE_TEST_SUITE_P(
    Formats, PsfFormatTest,
    testing::Values(FormatCase{"Psf1", Psf1(ReversedCp437())},
                    FormatCase{"Psf1WithSequences", Psf1(ReversedCp437(), 0x06)},
                    FormatCase{"Psf1With512Glyphs", Psf1(ReversedCp437(), 0x03)},
                    FormatCase{"Psf2", Psf2(ReversedCp437())}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PsfTable, AMissingCharacterIsAnErrorThatNamesEachMissingCode) {
  auto entries = ReversedCp437();
  // The glyph stays but now belongs to a private-use character. U+2593 is still mentioned in the
  // sequence on glyph 0, which must not make up for it.
  entries[255 - 0xB2].code_points = {0xE001};  // no dark shade
  entries[255 - 0xDC].code_points = {0xE002};  // no lower half block
  for (const auto& bytes : {Psf1(entries), Psf2(entries)}) {
    const std::string error = ParseError(bytes);
    EXPECT_NE(error.find("2 code page 437 characters"), std::string::npos) << error;
    EXPECT_NE(error.find("B2h (U+2593)"), std::string::npos) << error;
    EXPECT_NE(error.find("DCh (U+2584)"), std::string::npos) << error;
  }
}

struct BadFontCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // A piece of the message to look for, so that the rest of the wording can change.
  const char* error_part;
};

class BadFontTest : public testing::TestWithParam<BadFontCase> {};

// A font wrongly accepted fails here too, since its empty error cannot contain the expected piece.
TEST_P(BadFontTest, IsRefusedWithAReason) {
  const std::string error = ParseError(GetParam().bytes);
  EXPECT_NE(error.find(GetParam().error_part), std::string::npos) << error;
}

// Works on a copy and leaves the caller's bytes alone. `size` must not exceed the length, or
// resize would add zeros instead of cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The positions are sums of header, glyphs and table: 4 + 4096 + 100 is 100 bytes into a PSF1
// table, and 4 + 4096 + 1 splits its first 16-bit unit. For PSF2 the header is 32 bytes, so a cut
// at 20 falls inside it.
INSTANTIATE_TEST_SUITE_P(
    Fonts, BadFontTest,
    testing::Values(
        BadFontCase{"Empty", {}, "not a PSF console font"},
        BadFontCase{"NotAFont", {'h', 'e', 'l', 'l', 'o'}, "not a PSF console font"},
        BadFontCase{"Psf1HeaderOnly", Cut(Psf1(ReversedCp437()), 4), "ends inside its glyphs"},
        BadFontCase{"Psf1CutInGlyphs", Cut(Psf1(ReversedCp437()), 2000), "ends inside its glyphs"},
        BadFontCase{"Psf1CutInTable", Cut(Psf1(ReversedCp437()), 4 + 4096 + 100),
                    "ends inside its Unicode table"},
        BadFontCase{"Psf1CutInTableUnit", Cut(Psf1(ReversedCp437()), 4 + 4096 + 1),
                    "ends inside its Unicode table"},
        BadFontCase{"Psf2CutInHeader", Cut(Psf2(ReversedCp437()), 20), "not a PSF console font"},
        BadFontCase{"Psf2CutInTable", Cut(Psf2(ReversedCp437()), 32 + 4096 + 10),
                    "ends inside its Unicode table"},
        BadFontCase{"Psf1WithoutTable", Psf1(ReversedCp437(), 0x00), "no Unicode table"},
        BadFontCase{"Psf2WithoutTable", Psf2(ReversedCp437(), 0), "no Unicode table"},
        BadFontCase{"Psf1EightLinesHigh", Psf1(ReversedCp437(), 0x02, 8), "8 x 8 pixels"},
        BadFontCase{"Psf2NineWide", Psf2(ReversedCp437(), 1, 9, 16), "9 x 16 pixels"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PsfTable, ABrokenUtf8SequenceIsAnError) {
  auto bytes = Psf2(ReversedCp437());
  // 32 + 4096 is the first byte of the table. 0xC3 promises a second byte from 80h to BFh, and
  // 0x41 is none.
  bytes[32 + 4096] = 0xC3;  // a lead byte followed by a non-continuation byte
  bytes[32 + 4096 + 1] = 0x41;
  EXPECT_NE(ParseError(bytes).find("damaged"), std::string::npos);
}

TEST(PsfTable, EveryCutAndEveryFlippedByteIsAnErrorOrAFontNeverACrash) {
  for (const auto& whole : {Psf1(ReversedCp437(), 0x06), Psf2(ReversedCp437())}) {
    // Even the longest cut, one byte short, must fail, since it takes part of the last glyph's end
    // mark.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      EXPECT_FALSE(ParseError(Cut(whole, size)).empty()) << "cut at " << size;
    }
    // Every third byte is tried, one at a time on a fresh copy. The XOR with a nonzero value
    // always changes the byte. A change among the pixels still leaves a valid font, so no error
    // can be demanded.
    for (std::size_t at = 0; at < whole.size(); at += 3) {
      auto bytes = whole;
      bytes[at] ^= 0xA5;
      (void)ParseError(bytes);  // what matters is that it returns
    }
  }
}

// ---- Files --------------------------------------------------------------------

class FontFileTest : public testing::Test {
 protected:
  // The directory is named after the test, so tests running side by side do not share files.
  // Removing it first clears what an interrupted run left behind.
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("font_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const char* name, const std::vector<std::uint8_t>& bytes, bool gzip) {
    const std::string path = (dir_ / name).string();
    if (gzip) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
      // gzclose writes out the buffered data and the gzip trailer, so the file is complete only
      // after it.
      gzclose(f);
    } else {
      // The stream is a temporary that closes at the end of this statement, so the file is fully
      // written before its path is returned.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(FontFileTest, ReadsPlainAndGzipFiles) {
  for (bool gzip : {false, true}) {
    VgaFont font;
    // Both rounds use the same name, without .gz, so the loader has to tell a compressed file by
    // its contents.
    ASSERT_EQ(host::LoadVgaFont(font, Write("font.psf", Psf2(ReversedCp437()), gzip)), "");
    EXPECT_EQ(font.glyph_rows['A'], GlyphPattern(255 - 'A'));
  }
}

TEST_F(FontFileTest, AMissingFileSaysWhichAndHowToGetIt) {
  // SetUp has just made the directory empty, so this file cannot exist.
  const std::string path = (dir_ / "none.psf.gz").string();
  EXPECT_EQ(LoadError(path),
            "cannot read the VGA font " + path +
                ": No such file or directory (install Debian's console-data package)");
}

TEST_F(FontFileTest, ACutGzipFileIsAnError) {
  const std::string whole = Write("whole.psf.gz", Psf1(ReversedCp437()), true);
  std::ifstream in(whole, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The halved bytes are already gzip data, so they are written as they are; compressing them
  // again would make a valid file.
  const std::string cut = Write("cut.psf.gz", Cut(bytes, bytes.size() / 2), false);
  const std::string error = LoadError(cut);
  EXPECT_NE(error.find("cannot read the VGA font " + cut + ": "), std::string::npos) << error;
  EXPECT_NE(error.find("console-data"), std::string::npos) << error;
}

// On Linux a directory can be opened for reading and only the read fails, so a check of the
// opening alone would miss it.
TEST_F(FontFileTest, ADirectoryIsAnError) {
  EXPECT_FALSE(LoadError(dir_.string()).empty());
}

// ---- The real VGA font ----------------------------------------------------------

class RealVgaFontTest : public testing::Test {
 protected:
  // Loads the installed font once for all tests of the suite. The error is kept, not asserted
  // here, so that each test can check it before looking at the glyphs.
  static void SetUpTestSuite() { error_ = host::LoadVgaFont(font_, host::kVgaFontPath); }
  static int Pixels(std::uint8_t row) { return std::popcount(row); }
  static inline VgaFont font_{};
  static inline std::string error_;
};

TEST_F(RealVgaFontTest, HasAGlyphForEveryCodePage437Character) {
  EXPECT_EQ(error_, "");
}

TEST_F(RealVgaFontTest, DarkShadeB2hFillsThreeQuartersOfEveryLine) {
  ASSERT_EQ(error_, "");
  // Three quarters of 8 pixels is 6.
  for (int line = 0; line < 16; ++line) EXPECT_EQ(Pixels(font_.glyph_rows[0xB2][line]), 6) << line;
}

TEST_F(RealVgaFontTest, HalfBlocksFillTheirHalfOfTheCellAndNothingElse) {
  ASSERT_EQ(error_, "");
  for (int line = 0; line < 16; ++line) {
    // The highest bit is the leftmost pixel, so the left half is 0xF0.
    EXPECT_EQ(font_.glyph_rows[0xDD][line], 0xF0) << "left half, line " << line;
    EXPECT_EQ(font_.glyph_rows[0xDE][line], 0x0F) << "right half, line " << line;
    // The upper and lower halves split the cell between them.
    EXPECT_EQ(font_.glyph_rows[0xDC][line] ^ font_.glyph_rows[0xDF][line], 0xFF) << line;
    EXPECT_EQ(font_.glyph_rows[0xDF][line], line < 7 ? 0xFF : 0x00) << "upper half, line " << line;
  }
}

TEST_F(RealVgaFontTest, SpaceAndCodeZeroAreBlankAndFullBlockIsFull) {
  ASSERT_EQ(error_, "");
  for (int line = 0; line < 16; ++line) {
    // Code 0 has no glyph of its own and takes that of the space, so both must be blank.
    EXPECT_EQ(font_.glyph_rows[0x00][line], 0);
    EXPECT_EQ(font_.glyph_rows[0x20][line], 0);
    EXPECT_EQ(font_.glyph_rows[0xDB][line], 0xFF);
  }
}

}  // namespace
