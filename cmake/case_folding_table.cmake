# Writes the table of Unicode's full case folding, read from the Unicode Character Database's
# CaseFolding.txt: the rows of status C (common) and F (full), one code point folded to one to
# three. The rows of status S (simple) and T (Turkic) are the other choices and are left out.
# Usage: cmake -DCASEFOLDING=.../CaseFolding.txt -DOUTPUT=.../case_folding_table.inc -P case_folding_table.cmake
file(STRINGS "${CASEFOLDING}" lines REGEX "^[0-9A-F]+; [CF]; [0-9A-F ]+;")
set(text "// Made by cmake/case_folding_table.cmake from ${CASEFOLDING}; rows: {code point, {folded}}, by code point.\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+); [CF]; ([0-9A-F ]+);" _ "${line}")
  set(code "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" folded "${CMAKE_MATCH_2}")
  set(targets "")
  foreach(f IN LISTS folded)
    string(APPEND targets "0x${f}, ")
  endforeach()
  string(REGEX REPLACE ", $" "" targets "${targets}")
  # The file lists its rows by code point already, which the lookup's binary search needs.
  string(APPEND text "{0x${code}, {${targets}}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
