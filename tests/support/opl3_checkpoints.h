// The OPL3 checkpoints: short register programs, all written before sample
// 0, with what their four sides must give. The table lives in
// tests/opl_opl3_test.cpp, which runs it through the chip; the plain model
// of tests/opl_plain_model_test.cpp runs the same table, so both are held to
// the chip notes' figures rather than to each other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "opl/chip.h"

namespace opl_test {

struct RegisterWrite {
  std::uint16_t reg = 0;  // 9 bits: 100h | reg for the second bank
  std::uint8_t value = 0;
  std::size_t at = 0;  // written before this sample (in order, never earlier than the last)
};
using RegisterProgram = std::vector<RegisterWrite>;

// Gives the writes and renders the samples in between: `run(count)`
// renders the next `count` of the program's `n` samples.
inline void play(const RegisterProgram& program, std::size_t n,
                 const std::function<void(const RegisterWrite&)>& write,
                 const std::function<void(std::size_t)>& run) {
  std::size_t t = 0;
  for (const RegisterWrite& w : program) {
    const std::size_t at = std::min(std::max(w.at, t), n);
    if (at > t) run(at - t);
    t = at;
    write(w);
  }
  if (n > t) run(n - t);
}

// Sides as a set of bits.
inline constexpr int kSideA = 1;
inline constexpr int kSideB = 2;
inline constexpr int kSideC = 4;
inline constexpr int kSideD = 8;
inline constexpr int kSidesAB = kSideA | kSideB;
inline constexpr int kSidesCD = kSideC | kSideD;
inline constexpr int kAllSides = 15;

struct Expectation {
  enum class Kind {
    kValues,    // values[i] at sample from + i
    kConstant,  // values[0] at every sample from..to
    kNegative,  // below 0 at every sample from..to
    kPositive,  // above 0 at every sample from..to
    kSameAs,    // every side equal to `other`'s at samples 0..to
    kDiffers,   // some side differs from `other`'s somewhere in samples 0..to
  };
  Kind kind = Kind::kValues;
  int sides = kSideA;
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<int> values;
  RegisterProgram other;
};

inline Expectation values(int sides, std::size_t from, std::vector<int> v) {
  const std::size_t to = from + v.size() - 1;
  return {Expectation::Kind::kValues, sides, from, to, std::move(v), {}};
}
inline Expectation constant(int sides, std::size_t from, std::size_t to, int v) {
  return {Expectation::Kind::kConstant, sides, from, to, {v}, {}};
}
inline Expectation negative(int sides, std::size_t from, std::size_t to) {
  return {Expectation::Kind::kNegative, sides, from, to, {}, {}};
}
inline Expectation positive(int sides, std::size_t from, std::size_t to) {
  return {Expectation::Kind::kPositive, sides, from, to, {}, {}};
}
inline Expectation same_as(RegisterProgram other, std::size_t to) {
  return {Expectation::Kind::kSameAs, kAllSides, 0, to, {}, std::move(other)};
}
inline Expectation differs_from(RegisterProgram other, std::size_t to) {
  return {Expectation::Kind::kDiffers, kAllSides, 0, to, {}, std::move(other)};
}

struct Opl3Checkpoint {
  std::string feature;
  std::string name;
  RegisterProgram program;
  std::vector<Expectation> expect;
  bool side_latch_timing = true;
  int status = -1;  // the status byte after the samples, when >= 0
  int ordinal = 0;  // its place among the feature's checkpoints
};

std::vector<Opl3Checkpoint> opl3_checkpoints();

// A failed checkpoint names itself in the test's output.
inline void PrintTo(const Opl3Checkpoint& c, std::ostream* os) {
  *os << c.feature << ": " << c.name;
}

// What a synthesizer gives for a program: its four sides sample by sample
// and the status byte after them.
struct Rendering {
  std::vector<opl::Sides> sides;
  std::uint8_t status = 0;
};
using Renderer =
    std::function<Rendering(const RegisterProgram& program, bool side_latch_timing, std::size_t n)>;

inline int side_value(const opl::Sides& s, int side) {
  switch (side) {
    case kSideA:
      return s.a;
    case kSideB:
      return s.b;
    case kSideC:
      return s.c;
    default:
      return s.d;
  }
}

inline const char* side_name(int side) {
  switch (side) {
    case kSideA:
      return "A";
    case kSideB:
      return "B";
    case kSideC:
      return "C";
    default:
      return "D";
  }
}

// Runs one checkpoint; "" when every expectation holds, else the first
// that does not.
inline std::string check_checkpoint(const Opl3Checkpoint& c, const Renderer& render) {
  std::size_t n = 1;
  for (const Expectation& e : c.expect) n = std::max(n, e.to + 1);
  const Rendering got = render(c.program, c.side_latch_timing, n);
  if (c.status >= 0 && got.status != c.status)
    return "status " + std::to_string(got.status) + ", expected " + std::to_string(c.status);
  for (const Expectation& e : c.expect) {
    const bool against_other =
        e.kind == Expectation::Kind::kSameAs || e.kind == Expectation::Kind::kDiffers;
    const Rendering other =
        against_other ? render(e.other, c.side_latch_timing, e.to + 1) : Rendering{};
    if (e.kind == Expectation::Kind::kDiffers) {
      if (std::equal(other.sides.begin(), other.sides.end(), got.sides.begin()))
        return "no difference from the other program";
      continue;
    }
    for (int side = kSideA; side <= kSideD; side <<= 1) {
      if ((e.sides & side) == 0) continue;
      for (std::size_t t = e.from; t <= e.to; ++t) {
        const int v = side_value(got.sides[t], side);
        bool ok = true;
        std::string want;
        switch (e.kind) {
          case Expectation::Kind::kValues:
            ok = v == e.values[t - e.from];
            want = std::to_string(e.values[t - e.from]);
            break;
          case Expectation::Kind::kConstant:
            ok = v == e.values[0];
            want = std::to_string(e.values[0]);
            break;
          case Expectation::Kind::kNegative:
            ok = v < 0;
            want = "a negative value";
            break;
          case Expectation::Kind::kPositive:
            ok = v > 0;
            want = "a positive value";
            break;
          case Expectation::Kind::kDiffers:
          case Expectation::Kind::kSameAs:
            ok = v == side_value(other.sides[t], side);
            want = std::to_string(side_value(other.sides[t], side)) + " as the other program";
            break;
        }
        if (!ok) {
          return std::string("side ") + side_name(side) + ", sample " + std::to_string(t) + ": " +
                 std::to_string(v) + ", expected " + want;
        }
      }
    }
  }
  return "";
}

}  // namespace opl_test
