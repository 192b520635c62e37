# Writes a C++ file that holds the bytes of a file, for the page to carry
# instead of fetching it:
#   cmake -DINPUT=FILE [-DGUNZIP=ON] -DSYMBOL=NAME -DOUTPUT=FILE.cpp -P embed.cmake
# With GUNZIP, INPUT is gzip-compressed and its contents are embedded.
set(source "${INPUT}")
if(GUNZIP)
  set(source "${OUTPUT}.raw")
  execute_process(COMMAND gzip -dc "${INPUT}" OUTPUT_FILE "${source}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot decompress ${INPUT}")
  endif()
endif()
file(READ "${source}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
     "// Generated from ${INPUT} by web/embed.cmake.\n"
     "#include \"web/embedded.h\"\n\n"
     "namespace web {\n\n"
     "const std::uint8_t ${SYMBOL}[] = {\n    ${bytes}\n};\n"
     "const std::size_t ${SYMBOL}Bytes = sizeof ${SYMBOL};\n\n"
     "}  // namespace web\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
