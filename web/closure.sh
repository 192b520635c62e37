#!/bin/sh
# The closure compiler as emscripten runs it (web/CMakeLists.txt): npm's jar,
# installed by ./setup.sh into web/node_modules, on Debian's Java.
exec java -jar "$(dirname "$0")/node_modules/google-closure-compiler-java/compiler.jar" "$@"
