# Writes the text of IN as a C++ raw string literal into OUT, so that a reviewed seed table is
# compiled into the program. Run with -DIN=... -DOUT=... -P embed_text.cmake.
file(READ "${IN}" text)
string(FIND "${text}" ")seed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the closing mark of the literal")
endif()
file(WRITE "${OUT}.new" "R\"seed(${text})seed\"\n")
file(RENAME "${OUT}.new" "${OUT}")
