# The configuration a player builds with ./run.sh: optimised, the program, its converter and the
# shipped data files, without tests and benchmarks. The test build builds it too (test.sh), from
# this same file, so the two cannot drift apart.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(KESTRAND_TESTS OFF CACHE BOOL "")
set(KESTRAND_BENCH OFF CACHE BOOL "")
