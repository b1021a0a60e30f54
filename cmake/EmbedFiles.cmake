# Writes a C++ source holding files as byte arrays, so that the program needs no data
# folder once installed.
#
#   cmake -DFOLDER=dir -DNAMES=a.gif,b.gif -DOUTPUT=out.cpp -DHEADER=path/of/header.h \
#         -DFUNCTION=SiteImages -P EmbedFiles.cmake
#
# The source defines `std::span<const EmbeddedFile> FUNCTION()` in namespace zib: every
# file's name and bytes, in the order given.
string(REPLACE "," ";" names "${NAMES}")
set(body "")
set(table "")
set(index 0)
foreach(name IN LISTS names)
  file(READ "${FOLDER}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char kFile${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", {kFile${index}, sizeof kFile${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Made by cmake/EmbedFiles.cmake from ${FOLDER}; do not edit.\n")
string(APPEND text "#include \"${HEADER}\"\n\nnamespace zib {\n\nnamespace {\n\n${body}\n")
string(APPEND text "const EmbeddedFile kFiles[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND text "std::span<const EmbeddedFile> ${FUNCTION}() { return kFiles; }\n\n")
string(APPEND text "}  // namespace zib\n")
file(WRITE "${OUTPUT}" "${text}")
