# Warnings are errors for the project's own code. Qt, libcurl and GoogleTest come in as
# imported targets, whose headers are system headers and so stay quiet.
function(kestrawl_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
endfunction()

# Collects the sources of one layer folder (not its subfolders), so that adding a file
# needs no edit here.
function(kestrawl_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.hpp" "${dir}/*.ui" "${dir}/*.qrc")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A layer library. While a layer has no sources yet it is an empty static library built
# from a generated stub, so that everything that links it keeps building.
function(kestrawl_layer target sources)
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${stub}" "namespace { [[maybe_unused]] int empty_layer; }\n")
    set(sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources})
endfunction()
