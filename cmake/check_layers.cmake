# The layer check: fails when a file of a floor includes a folder that is not below it (see
# cmake/floors.cmake), when a folder's private header (*_internal.h) is included from another
# folder, or when sqlite3.h, cairo or the terminal headers are included outside their one file
# (the record files, runtime/pdf_pages.cpp, runtime/terminal.cpp). Run as
#   cmake -DSOURCE_DIR=<top> -P cmake/check_layers.cmake
# by the build (target `layers`) and by ctest (test `layers`).
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: give -DSOURCE_DIR=<top of the sources>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/floors.cmake)

set(faults "")
foreach(floor ${KESTRAND_FLOORS})
  file(GLOB files ${SOURCE_DIR}/${floor}/*.h ${SOURCE_DIR}/${floor}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    foreach(line ${includes})
      if(line MATCHES "[\"<]([a-z_0-9]+)/([^\">]+)[\">]")
        set(folder ${CMAKE_MATCH_1})
        set(header ${CMAKE_MATCH_2})
        list(FIND KESTRAND_FLOORS ${folder} known)
        list(FIND KESTRAND_BELOW_${floor} ${folder} below)
        if(known GREATER_EQUAL 0 AND below LESS 0)
          string(APPEND faults "  ${rel}: includes ${folder}/${header}, which is not below ${floor}/\n")
        elseif(header MATCHES "_internal\\.h$" AND NOT folder STREQUAL floor)
          string(APPEND faults "  ${rel}: includes ${folder}/${header}, private to ${folder}/\n")
        endif()
      elseif(line MATCHES "<sqlite3\\.h>" AND NOT rel MATCHES "^runtime/record_file")
        string(APPEND faults "  ${rel}: includes sqlite3.h, which only the record files see\n")
      elseif(line MATCHES "<(cairo|ft2build|freetype)" AND NOT rel STREQUAL "runtime/pdf_pages.cpp")
        string(APPEND faults "  ${rel}: includes cairo or FreeType, which only runtime/pdf_pages.cpp sees\n")
      elseif(line MATCHES "<(termios|sys/ioctl)\\.h>" AND NOT rel STREQUAL "runtime/terminal.cpp")
        string(APPEND faults "  ${rel}: includes the terminal headers, which only runtime/terminal.cpp sees\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that do not point down:\n${faults}")
endif()
