# Sourced by the test and fuzz scripts: the CMake options of the sanitizer
# build, build/asan. Clang builds it, so the same build also gives the
# libFuzzer targets (a build folder set up with another compiler is set up
# again from scratch).
# shellcheck disable=SC2034
sanitize_options=(
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_BUILD_TYPE=Debug -DQV7_SANITIZE=ON -DQV7_BENCH=OFF
)
