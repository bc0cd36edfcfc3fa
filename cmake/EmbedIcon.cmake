# Run as a script at build time: writes OUTPUT, a C++ source whose
# Builtin_icon() gives the bytes of the file INPUT.
#   cmake -DINPUT=foldweb.ico -DOUTPUT=builtin_icon.cpp -P EmbedIcon.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable in a debugger
# (CMake's expressions have no counted repeat).
set(sixteen "")
foreach(i RANGE 15)
  string(APPEND sixteen "0x[0-9a-f][0-9a-f],")
endforeach()
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT} when the program is built.\n"
  "#include \"server/builtin_icon.h\"\n\n"
  "namespace {\n\n"
  "constexpr unsigned char kIcon[] = {\n    ${bytes}\n};\n\n"
  "}  // namespace\n\n"
  "std::string_view Builtin_icon() { return {reinterpret_cast<const char*>(kIcon), sizeof kIcon}; }\n")
# Rewritten only when it changed, so a rebuild recompiles nothing else.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
