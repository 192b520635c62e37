// What a desktop and a software centre read: the desktop entry and the
// AppStream metadata validate with their own tools, name the icon the build
// draws, and give the release the programs call themselves, as the Debian
// package's changelog does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/main/command_line.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Checks the desktop entry and the AppStream metadata twice over: first by searching their text
// for the lines the programs rely on, then by running an outside validator on them. The text
// checks come first, so they count even where a validator is missing and the test ends as skipped.
// The release is compared with host::kProgramVersion, so a version bump has to reach the metadata
// and the Debian changelog too.
const fs::path kSource = HITAKEY_SOURCE_DIR;

// The name goes into a shell command unquoted, so it must be a plain word.
bool Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives the first match in directory order, which is unspecified, or an empty path for the caller
// to assert on.
fs::path Metainfo() {
  for (const auto& entry : fs::directory_iterator(kSource / "doc")) {
    if (entry.path().string().ends_with(".metainfo.xml")) return entry.path();
  }
  return {};
}

TEST(DesktopEntry, ValidatesAndOpensTheWindowWithTheIcon) {
  const std::string entry = process_test::Slurp(kSource / "doc/hitakey.desktop");
  // The newlines on both sides make this match a whole line, so a further argument after --window
  // would fail.
  EXPECT_NE(entry.find("\nExec=hitakey --window\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=hitakey\n"), std::string::npos);
  if (!Installed("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed (setup.sh installs desktop-file-utils)";
  }
  const process_test::Scratch scratch("hitakey-desktop");
  const process_test::Result r = process_test::RunProgram(
      "desktop-file-validate", scratch.Root(),
      "'" + (kSource / "doc/hitakey.desktop").string() + "'", scratch.Root());
  EXPECT_EQ(r.exit_code, 0);
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_EQ(r.out + r.err, "");
}

TEST(AppStreamMetadata, ValidatesAndNamesTheEntryTheIconAndThisRelease) {
  const fs::path metainfo = Metainfo();
  ASSERT_FALSE(metainfo.empty()) << "no doc/*.metainfo.xml";
  const std::string xml = process_test::Slurp(metainfo);
  const std::string id = metainfo.filename().string().substr(
      0, metainfo.filename().string().size() - std::string(".metainfo.xml").size());
  EXPECT_NE(xml.find("<id>" + id + "</id>"), std::string::npos) << "the file is named by its id";
  EXPECT_NE(xml.find("<launchable type=\"desktop-id\">hitakey.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(xml.find("<icon type=\"stock\">hitakey</icon>"), std::string::npos);
  EXPECT_NE(xml.find("<release version=\"" + std::string(host::kProgramVersion) + "\""),
            std::string::npos)
      << "the release of --version";
  const std::string changelog = process_test::Slurp(kSource / "debian/changelog");
  // rfind from position 0 matches only at the start of the file, where a Debian changelog has its
  // newest entry.
  EXPECT_EQ(changelog.rfind("hitakey (" + std::string(host::kProgramVersion) + ") ", 0), 0u)
      << "the package's version is the release of --version";
  if (!Installed("appstreamcli")) {
    GTEST_SKIP() << "appstreamcli is not installed (setup.sh installs appstream)";
  }
  const process_test::Scratch scratch("hitakey-appstream");
  const process_test::Result r =
      process_test::RunProgram("appstreamcli", scratch.Root(),
                               "validate --no-net '" + metainfo.string() + "'", scratch.Root());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
