# Writes the C++ source of one folder's resource registration: every resource text
# becomes a raw string literal (compiled to Windows-1252 like all program text)
# handed to win::RegisterResourceText under its name.
# Input: OUTPUT (the source to write), FUNCTION (the function's name), ROOT (the
# resources folder), LIST (a file holding the resource paths, one a line).
file(STRINGS "${LIST}" inputs)
set(body "// Generated at build time from the resource texts; edit those, not this file.\n")
string(APPEND body "#include \"platform/qt/resources.h\"\n\n#include <string>\n\n")
string(APPEND body "void ${FUNCTION}() {\n    static bool done = false;\n    if (done) return;\n    done = true;\n")
foreach(input IN LISTS inputs)
  file(READ "${input}" text)
  string(FIND "${text}" ")velquo_rc\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the literal's end marker")
  endif()
  file(RELATIVE_PATH name "${ROOT}" "${input}")
  string(APPEND body "    win::RegisterResourceText(\"${name}\", std::string(R\"velquo_rc(${text})velquo_rc\"));\n")
endforeach()
string(APPEND body "}\n")
# Rewritten only when it changes, so an unchanged text compiles nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
