# Builds for 32-bit x86 with the multilib compiler of an x86-64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_C_FLAGS_INIT -m32)

# Not every kernel runs 32-bit programs; the 32-bit loader is one to try.
execute_process(COMMAND /lib/ld-linux.so.2 --version
  RESULT_VARIABLE loader_status OUTPUT_QUIET ERROR_QUIET)
if(loader_status EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR env CACHE STRING "Runs 32-bit programs")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 CACHE STRING "Runs 32-bit programs")
endif()
