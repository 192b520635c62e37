#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite: the
# release build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the sound's threads under ThreadSanitizer, the
# Debian package (built, its tests run, lintian), the web page in headless
# chromium against the release build, and each fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
# The audio thread's hand-over and the split OPL3's two threads, under ThreadSanitizer.
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs" --target test_sound test_opl
build/tsan/test_sound
build/tsan/test_opl --gtest_filter='OplBoard.*'
# The Debian package, where the packaging tools are: built from a copy of
# the checkout in build/package/ (dpkg-buildpackage writes the package beside
# the tree it builds), with its own test suite run under Debian's build
# flags, then checked by lintian and run from the unpacked package.
if command -v dpkg-buildpackage >/dev/null && command -v lintian >/dev/null &&
   git rev-parse --git-dir >/dev/null 2>&1; then
  echo "== package"
  package=build/package
  rm -rf "$package"
  mkdir -p "$package/hitakey"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$package/hitakey"
  if ! (cd "$package/hitakey" &&
        DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$package/build.log" 2>&1; then
    tail -n 80 "$package/build.log"
    echo "the package did not build; its log: $package/build.log" >&2
    exit 1
  fi
  grep -E '^Skipping|tests passed|tests failed' "$package/build.log"
  lintian --fail-on error,warning "$package"/hitakey_*_*.changes
  dpkg-deb -x "$package"/hitakey_*_*.deb "$package/root"
  tail -c "$(stat -c %s "$package/hitakey/obj-"*/talvor.hsc)" "$package/root/usr/bin/hitakey" |
    cmp - "$package/hitakey/obj-"*/talvor.hsc
  "$package/root/usr/bin/hitakey" --headless --keys 3000:space,7000:enter \
    --screen "$package/screen.bin" >/dev/null
  build/release/hitakey --headless --keys 3000:space,7000:enter \
    --screen "$package/release-screen.bin" >/dev/null
  cmp "$package/screen.bin" "$package/release-screen.bin"
  echo "the package: built, lintian clean, its hitakey ends with the song and runs the show"
else
  echo "== package: skipped (needs dpkg-buildpackage and lintian, which setup.sh installs, and a git checkout)"
fi
echo "== web"
tests/web/run.sh
if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzz"
  tests/fuzz/run.sh "${HITAKEY_FUZZ_SECONDS:-30}"
fi
