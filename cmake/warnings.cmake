# Warnings of the project's own targets. They stay warnings in a user's build; the test build
# turns them into errors with -DKESTRAND_WERROR=ON, so a warning fails CI but never a player's build.
option(KESTRAND_WERROR "Treat warnings as errors (the test build and CI)" OFF)

function(kestrand_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12 reports std::string copies as overlapping memcpy at -O3 (a known false positive).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(KESTRAND_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
