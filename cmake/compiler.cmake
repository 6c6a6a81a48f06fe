set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

add_compile_options(
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow=local -Wnon-virtual-dtor -Werror
  # Designated initialisers leave optional fields out on purpose.
  -Wno-missing-field-initializers
  -fstack-protector-strong)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(LINKER:--as-needed LINKER:-z,relro,-z,now)

set(ZAVO_SANITIZERS "" CACHE STRING "What to pass to -fsanitize, if anything")
if(ZAVO_SANITIZERS)
  add_compile_options(
    -fsanitize=${ZAVO_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer
    # This check opens a pipe, and reports a false error in tests that run out of descriptors.
    -fno-sanitize=vptr
    # Instrumentation makes GCC 12 see uninitialised values inside std::variant and std::optional,
    # and Asio has memory fences that the thread sanitizer cannot model.
    -Wno-maybe-uninitialized -Wno-tsan)
  add_link_options(-fsanitize=${ZAVO_SANITIZERS})
else()
  add_compile_options($<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>)
endif()
