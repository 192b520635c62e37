// DOSBox Raw OPL captures: the bytes the writer makes, and what the reader
// makes of good and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dro/dro.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 26-byte header by hand, followed by the codemap, so that the writer is checked
// against bytes it didn't make. The pair count and the length are taken as given and not worked
// out, which lets a test claim more data than it supplies.
Bytes V2Header(std::uint32_t pairs, std::uint32_t ms, std::uint8_t short_code,
               std::uint8_t long_code, const Bytes& codemap) {
  // The signature, then the major and the minor version as two little-endian 16-bit numbers: 2 and
  // 0.
  Bytes b = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
  // Lowest byte first, as for the length below: 300 becomes 2Ch, 01h, 00h, 00h.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(pairs >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(ms >> (8 * i)));
  // Bytes 20 to 25: hardware type, format, compression, short delay code, long delay code, codemap
  // size. The malformed cases further down overwrite them by these positions.
  b.insert(b.end(), {0, 0, 0, short_code, long_code, static_cast<std::uint8_t>(codemap.size())});
  b.insert(b.end(), codemap.begin(), codemap.end());
  return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DroWriter, WritesTheVersion2HeaderCodemapAndPairs) {
  dro::Writer w;
  ASSERT_TRUE(w.Add(0, 0x01, 0x20));
  ASSERT_TRUE(w.Add(0, 0xB0, 0x31));
  ASSERT_TRUE(w.Add(5, 0x01, 0x00));
  // The codemap takes codes 0 and 1, so the delays get 2 and 3. The 5 ms gap is the pair 2, 4.
  // From there to 300 ms are 295 ms: one long step of 256 (3, 0) and a short one of 39 (2, 38).
  // With three writes that makes six pairs.
  const Bytes file = w.Finish(300);
  const Bytes expected =
      Concat(V2Header(6, 300, 2, 3, {0x01, 0xB0}), {0, 0x20, 1, 0x31, 2, 4, 0, 0x00, 3, 0, 2, 38});
  EXPECT_EQ(file, expected);
}

TEST(DroWriter, EmptyCaptureIsAValidFile) {
  dro::Writer w;
  const Bytes file = w.Finish(0);
  // With no registers the codemap is empty, and the delay codes move down to 0 and 1.
  EXPECT_EQ(file, V2Header(0, 0, 0, 1, {}));
  const dro::ReadResult r = dro::Read(file);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.capture.events.empty());
}

// A gap between two writes and the delay pairs it must turn into. The second half of each pair is
// the byte as stored, one less than what it counts.
struct DelayCase {
  std::uint64_t delay_ms;
  std::vector<std::pair<char, std::uint8_t>> pairs;  // 'S' short, 'L' long
};

TEST(DroWriter, DelaysUseShortCodesUpTo256MsAndLongCodesInSteps) {
  // A short pair is value + 1 ms and a long one (value + 1) x 256 ms. 60000 is 234 x 256 = 59904
  // with 96 left, so L 233 and S 95. Exactly 256 goes out as a short pair, not a long one, and
  // that holds for a remainder too, as in 65536 + 256. One long pair reaches 65536 at most, so
  // longer gaps need a second.
  const DelayCase cases[] = {
      {1, {{'S', 0}}},
      {255, {{'S', 254}}},
      {256, {{'S', 255}}},
      {257, {{'L', 0}, {'S', 0}}},
      {512, {{'L', 1}}},
      {513, {{'L', 1}, {'S', 0}}},
      {60000, {{'L', 233}, {'S', 95}}},
      {65536, {{'L', 255}}},
      {65537, {{'L', 255}, {'S', 0}}},
      {65536 + 256, {{'L', 255}, {'S', 255}}},
      {65536 + 512, {{'L', 255}, {'L', 1}}},
  };
  for (const DelayCase& c : cases) {
    dro::Writer w;
    ASSERT_TRUE(w.Add(0, 0x20, 1));
    ASSERT_TRUE(w.Add(c.delay_ms, 0x20, 2));
    // An end before the last write adds no delay, so the file stops with that write, and the
    // length read back is the write's own time.
    const Bytes file = w.Finish(0);
    // Codemap {20h}: short code 1, long code 2; pairs start at byte 27.
    Bytes expected = {0, 1};
    for (const auto& [kind, value] : c.pairs) {
      expected.push_back(kind == 'S' ? 1 : 2);
      expected.push_back(value);
    }
    expected.insert(expected.end(), {0, 2});
    EXPECT_EQ(Bytes(file.begin() + 27, file.end()), expected) << c.delay_ms << " ms";
    const dro::ReadResult r = dro::Read(file);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.capture.events.size(), 2u);
    EXPECT_EQ(r.capture.events[1].time_ms, c.delay_ms) << c.delay_ms << " ms";
    EXPECT_EQ(r.capture.length_ms, c.delay_ms);
  }
}

TEST(DroWriter, ReaderGivesBackEveryWriteAtItsTime) {
  dro::Writer w;
  std::vector<dro::Event> events;
  std::uint64_t t = 0;
  // The gaps run from 0 to 699 ms, so some writes share a time, some need a short pair and some a
  // long one. The 100 registers stay below the writer's limit.
  for (unsigned i = 0; i < 2000; ++i) {
    t += (i * 37) % 700;
    const dro::Event e{t, 0, static_cast<std::uint8_t>(0x20 + i % 100),
                       static_cast<std::uint8_t>(i)};
    ASSERT_TRUE(w.Add(e.time_ms, e.reg, e.value));
    events.push_back(e);
  }
  const dro::ReadResult r = dro::Read(w.Finish(t + 1000));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.capture.version_major, 2);
  EXPECT_EQ(r.capture.hardware, dro::Hardware::kOpl2);
  // The last second has no write in it, so it shows in the length but not in the events.
  EXPECT_EQ(r.capture.length_ms, t + 1000);
  EXPECT_EQ(r.capture.events, events);
}

TEST(DroWriter, RefusesWritesBackInTimePast126RegistersAndAfterFinish) {
  {
    dro::Writer w;
    ASSERT_TRUE(w.Add(10, 0x20, 1));
    EXPECT_FALSE(w.Add(9, 0x20, 1));
    EXPECT_NE(w.error().find("comes after one at 10 ms"), std::string::npos) << w.error();
    // One pair for the wait up to 10 ms and one for the write. The refused write added none.
    EXPECT_EQ(w.pairs(), 2u);
  }
  {
    dro::Writer w;
    // A code has 7 bits for its index, as bit 7 selects the chip. That gives 128 codes, and the
    // two delays take two of them, which leaves 126 registers.
    for (unsigned reg = 0; reg < dro::Writer::kMaxRegisters; ++reg) {
      ASSERT_TRUE(w.Add(0, static_cast<std::uint8_t>(reg), 0));
    }
    EXPECT_TRUE(w.Add(0, 5, 1)) << "a register already in the codemap";
    EXPECT_FALSE(w.Add(0, 200, 1));
    EXPECT_NE(w.error().find("126"), std::string::npos) << w.error();
    // The refusal doesn't spoil the capture: it can still be finished, with the 126 first writes
    // and the one repeat.
    const dro::ReadResult r = dro::Read(w.Finish(0));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.capture.events.size(), 127u);
  }
  {
    dro::Writer w;
    w.Finish(0);
    // Finishing closes the writer for good, even for a write that would otherwise be accepted.
    EXPECT_FALSE(w.Add(0, 0x20, 1));
  }
}

TEST(DroReader, ReadsVersion01WithFourOrOneByteHardwareType) {
  // Codes 00h to 04h are commands here, so a write to such a register needs 04h in front. Delays
  // store their length less one: 09h is 10 ms, and 2Bh 01h is 12Bh = 299, so 300 ms. 03h and 02h
  // switch the chip for the writes that follow.
  const Bytes commands = {0x20, 0x01,               // 20h := 01h
                          0x00, 0x09,               // wait 10 ms
                          0x04, 0x02, 0x55,         // escaped: 02h := 55h
                          0x01, 0x2B, 0x01,         // wait 300 ms
                          0x03, 0xB0, 0x31,         // second chip: B0h := 31h
                          0x02, 0x04, 0x04, 0x80};  // first chip, escaped 04h := 80h
  const std::vector<dro::Event> expected = {
      {0, 0, 0x20, 0x01}, {10, 0, 0x02, 0x55}, {310, 1, 0xB0, 0x31}, {310, 0, 0x04, 0x80}};
  // This version puts the length before the data size, the other way round from version 2, and
  // counts bytes, not pairs. 54 and 1 are 136h = 310 ms, the sum of the two waits.
  const Bytes head = {'D',
                      'B',
                      'R',
                      'A',
                      'W',
                      'O',
                      'P',
                      'L',
                      0,
                      0,
                      1,
                      0,
                      54,
                      1,
                      0,
                      0,
                      static_cast<std::uint8_t>(commands.size()),
                      0,
                      0,
                      0};
  const Bytes four_byte = Concat(Concat(head, {2, 0, 0, 0}), commands);
  // Right after the single type byte come 20h, 01h, 00h from the commands. Taking a four-byte type
  // for granted would swallow them and lose the first write.
  const Bytes one_byte = Concat(Concat(head, {2}), commands);
  for (const Bytes* file : {&four_byte, &one_byte}) {
    const dro::ReadResult r = dro::Read(*file);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.capture.version_minor, 1);
    EXPECT_EQ(r.capture.hardware, dro::Hardware::kDualOpl2);
    EXPECT_EQ(r.capture.length_ms, 310u);
    EXPECT_EQ(r.capture.events, expected) << (file == &four_byte ? "four-byte" : "one-byte");
  }
}

TEST(DroReader, Version2CodesWithBit7WriteTheSecondChip) {
  // The delay codes 10h and 11h don't follow on from the codemap, so the reader has to take them
  // from the header. 81h is index 1 on the second chip, register 40h. The pair 10h, 0 waits 1 ms,
  // and 00h is index 0 on the first chip, register B0h.
  const Bytes file = Concat(V2Header(3, 1, 0x10, 0x11, {0xB0, 0x40}), {0x81, 7, 0x10, 0, 0x00, 9});
  const dro::ReadResult r = dro::Read(file);
  ASSERT_TRUE(r.ok()) << r.error;
  const std::vector<dro::Event> expected = {{0, 1, 0x40, 7}, {1, 0, 0xB0, 9}};
  EXPECT_EQ(r.capture.events, expected);
}

// A broken file and a piece of the message it must give. The piece holds the numbers that show
// where the reader stopped.
struct BadFileCase {
  const char* name;
  Bytes file;
  const char* reason_part;
};

TEST(DroReader, MalformedFilesGiveAOneLineReason) {
  const Bytes sig = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
  // Starts from a header that is valid with no pairs and changes the one byte at the given
  // position, so each case has a single fault to report.
  auto v2_with = [](std::size_t at, std::uint8_t value) {
    Bytes b = V2Header(0, 0, 2, 3, {0x20, 0x40});
    b[at] = value;
    return b;
  };
  // The first 16 bytes: signature, version 0.1 and a length of 0. Each case adds the data size,
  // the type and its own data.
  const Bytes v1_head = Concat(sig, {0, 0, 1, 0, 0, 0, 0, 0});
  // A claim is set against what is there: three pairs claimed with five bytes present is two whole
  // pairs, so 2 of the 3. In version 0.1 the data can have its full size and still end inside a
  // command: in 20h, 1, 40h the first write is whole and the second, at byte 2, lacks its value.
  const BadFileCase cases[] = {
      {"empty", {}, "0 bytes, too short"},
      {"no signature", Bytes(40, 'x'), "no DBRAWOPL signature"},
      {"version 1.0", Concat(sig, {1, 0, 0, 0}), "version 1.0 is not supported"},
      {"version 2.1", Concat(sig, {2, 0, 1, 0}), "version 2.1 is not supported"},
      {"v2 header cut off", Concat(sig, {2, 0, 0, 0, 1, 0}), "header is cut off: 14 of 26"},
      {"v2 hardware 3", v2_with(20, 3), "unknown hardware type 3"},
      {"v2 format 1", v2_with(21, 1), "format 1 is not interleaved"},
      {"v2 compression", v2_with(22, 1), "compression 1"},
      {"v2 equal delay codes", v2_with(24, 2), "both 02h"},
      {"v2 codemap too long", v2_with(25, 129), "more than 128"},
      {"v2 codemap cut off", v2_with(25, 3), "codemap is cut off"},
      {"v2 pairs missing", Concat(V2Header(3, 0, 2, 3, {0x20}), {0, 1, 0, 2, 0}),
       "data holds 2 of the 3 pairs"},
      {"v2 code past the codemap", Concat(V2Header(1, 0, 2, 3, {0x20}), {1, 5}),
       "pair 0 uses code 01h, past the codemap of 1"},
      {"v2 high code past the codemap", Concat(V2Header(1, 0, 2, 3, {0x20}), {0x85, 5}),
       "code 85h"},
      {"v1 header cut off", Concat(sig, {0, 0, 1, 0, 0, 0}), "header is cut off: 14 of 24"},
      {"v1 hardware 7", Concat(v1_head, {0, 0, 0, 0, 7, 0, 0, 0}), "unknown hardware type 7"},
      {"v1 data missing", Concat(v1_head, {9, 0, 0, 0, 0, 0, 0, 0, 0x20, 1}),
       "data holds 2 of the 9 bytes"},
      {"v1 long delay cut off", Concat(v1_head, {2, 0, 0, 0, 0, 0, 0, 0, 0x01, 5}),
       "command at data byte 0 is cut off"},
      {"v1 write cut off", Concat(v1_head, {3, 0, 0, 0, 0, 0, 0, 0, 0x20, 1, 0x40}),
       "command at data byte 2 is cut off"},
      {"v1 escape cut off", Concat(v1_head, {2, 0, 0, 0, 0, 0, 0, 0, 0x04, 1}),
       "command at data byte 0 is cut off"},
  };
  for (const BadFileCase& c : cases) {
    const dro::ReadResult r = dro::Read(c.file);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find(c.reason_part), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
    // A failed read gives back no events at all, not even those before the fault. The cut-off
    // write shows this, as a good write comes before it.
    EXPECT_TRUE(r.capture.events.empty()) << c.name;
  }
}

}  // namespace

namespace {

// Hands out its bytes a few at a time, as a slow pipe would.
class Trickle final : public dro::ByteSource {
 public:
  // Keeps a reference to the bytes, so they must outlive the source. The step must be above 0, or
  // ReadSome would return 0 before the end.
  Trickle(const Bytes& bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t ReadSome(std::uint8_t* into, std::size_t count) override {
    // The smallest of the room offered, the step and what is left. As the position moves by no
    // more than what is left, the subtraction can't go below zero, and once all is handed out the
    // result is 0.
    const std::size_t n = std::min({count, step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into);
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t step_;
  // Only moves forward, so every pass over a file needs a new source.
  std::size_t at_ = 0;
};

TEST(DroStreamReader, ReadsWhatTheWholeFileReaderReadsInPiecesOfAnySize) {
  // Longer than the reader's buffer, with delays of every kind.
  dro::Writer w;
  std::uint64_t t = 0;
  for (int i = 0; i < 40'000; ++i) {
    // Every seventh write comes 300 ms after the one before, which takes a long and a short pair.
    // The others follow after 0, 1 or 2 ms, so pairs of both kinds, and writes with no delay
    // between them, fall across the ends of the pieces.
    t += static_cast<std::uint64_t>(i % 7 == 0 ? 300 : i % 3);
    ASSERT_TRUE(w.Add(t, static_cast<std::uint8_t>(0x20 + i % 90), static_cast<std::uint8_t>(i)));
  }
  const Bytes v2 = w.Finish(t + 2000);
  const Bytes v01 = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0,    0, 1,    0, 9,    0,    0,   0,
                     7,   0,   0,   0,   0,   0,   0,   0,   0x20, 1, 0x00, 9, 0x04, 0x02, 0x55};
  for (const Bytes* file : {&v2, &v01}) {
    // The whole-file reader is the yardstick: the stream reader must give the same events and the
    // same header length for both versions.
    const dro::ReadResult whole = dro::Read(*file);
    ASSERT_TRUE(whole.ok()) << whole.error;
    // One byte at a time splits every pair and header field. Three bytes puts the splits at
    // changing places within the pairs. 70,000 is still less than the version 2 file, whose writes
    // alone take 80,000 bytes.
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{70'000}}) {
      Trickle source(*file, step);
      dro::StreamReader reader(source);
      ASSERT_TRUE(reader.ok()) << reader.error();
      std::vector<dro::Event> events;
      dro::Event e;
      while (reader.Next(e)) events.push_back(e);
      // The loop ends when Next gives false, so this second check tells the end of the data from a
      // failure on the way.
      EXPECT_TRUE(reader.ok()) << reader.error();
      EXPECT_EQ(events, whole.capture.events) << "pieces of " << step;
      EXPECT_EQ(reader.header().length_ms, whole.capture.length_ms);
    }
  }
  // The time the data reaches, whatever the header's length says.
  Bytes claims = v2;
  // Bytes 16 to 19 hold the length in a version 2 header. The pairs stay untouched, so only the
  // claim is changed.
  for (int i = 16; i < 20; ++i) claims[static_cast<std::size_t>(i)] = 0xFF;
  Trickle source(claims, 4096);
  dro::StreamReader reader(source);
  dro::Event e;
  // The events themselves don't matter here. The reader has to be run to the end, because time_ms
  // grows with the data read.
  while (reader.Next(e)) {
  }
  EXPECT_EQ(reader.header().length_ms, 0xFFFF'FFFFu);
  // Goes 2000 ms beyond the last write, so the closing delays count as well, though no event
  // follows them.
  EXPECT_EQ(reader.time_ms(), t + 2000);
}

}  // namespace
