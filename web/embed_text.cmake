# Writes a C++ source that holds a file's bytes, unchanged, as a
# std::string_view, so that a text the program needs whole (the engraved
# view's page) is built into it instead of being looked for at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAMESPACE=<namespace> -DNAME=<variable> -P embed_text.cmake
# The source defines `extern const std::string_view NAME` in NAMESPACE.
foreach(required INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_text.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ ${INPUT} hex HEX)
# Every byte as a "\xNN" escape, so that no byte of the file can end the
# literal or be read as anything but itself; 32 bytes to a line.
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
string(LENGTH "${escaped}" length)
set(lines "")
set(at 0)
while(at LESS length)
  string(SUBSTRING "${escaped}" ${at} 128 piece)
  string(APPEND lines "    \"${piece}\"\n")
  math(EXPR at "${at} + 128")
endwhile()

get_filename_component(source_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.new
  "// Made by the build from ${source_name}; not to be edited.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "namespace {\n"
  "constexpr char BYTES[] =\n"
  "${lines}"
  "    \"\";\n"
  "}  // namespace\n\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(BYTES, sizeof BYTES - 1);\n\n"
  "}  // namespace ${NAMESPACE}\n")
# Left untouched when nothing changed, so nothing needs building again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
