/*
 * Feeds failure text to host::ReportFailures through a string stream and checks that every line
 * comes out once behind the program's name, that a missing last newline is added, and that empty
 * text prints nothing.
 */
#include "host/main/play_captures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(PlayCaptureFailures, EachLineIsSaidOnceWithTheProgramsNameEndedOrNot) {
  struct Case {
    const char* failures;
    const char* said;
  };
  const Case cases[] = {
      {"--wav: disk full\n", "hitakey-play: --wav: disk full\n"},
      {"--wav: disk full", "hitakey-play: --wav: disk full\n"},
      {"--wav: disk full\n--dro: too long",
       "hitakey-play: --wav: disk full\nhitakey-play: --dro: too long\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    host::ReportFailures(err, c.failures);
    EXPECT_EQ(err.str(), c.said) << c.failures;
  }
}

}  // namespace
