# Fuzz targets for the readers of untrusted input (clang's libFuzzer): -DKORVELIN_FUZZ=ON with clang.
option(KORVELIN_FUZZ "Build the fuzz targets (needs clang)" OFF)
if(KORVELIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVELIN_FUZZ needs clang (CXX=clang++)")
  endif()
  set(KORVELIN_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)

  add_executable(fuzz_pe_version fuzz/pe_version_fuzz.cpp
    src/platform/pe_version.cpp src/platform/version_text.cpp)
  add_executable(fuzz_archive_paths fuzz/archive_paths_fuzz.cpp
    src/commands/installs/archive_paths.cpp)
  foreach(target fuzz_pe_version fuzz_archive_paths)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${KORVELIN_FUZZ_FLAGS})
    target_link_options(${target} PRIVATE ${KORVELIN_FUZZ_FLAGS})
  endforeach()

  # Writes the seed images for the PE reader.
  add_executable(fuzz_pe_seeds fuzz/pe_seeds.cpp tests/support/fs_pe.cpp)
  target_include_directories(fuzz_pe_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
