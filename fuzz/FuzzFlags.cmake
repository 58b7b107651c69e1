# Included from the top CMakeLists.txt before any library, so that every
# library the fuzz targets link is built with the fuzzer's coverage
# instrumentation and with AddressSanitizer and UndefinedBehaviorSanitizer.
# Without a compiler that has libFuzzer (clang does, GCC does not) the
# targets are left out and the rest builds as usual.
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] VELMORA_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(VELMORA_HAVE_LIBFUZZER)
  if(VELMORA_SANITIZE)
    message(FATAL_ERROR "VELMORA_FUZZ brings its own sanitizers; leave VELMORA_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
else()
  message(WARNING "${CMAKE_CXX_COMPILER_ID} has no libFuzzer (-fsanitize=fuzzer): the fuzz targets are not built. "
                  "Configure with -DCMAKE_CXX_COMPILER=clang++.")
endif()
