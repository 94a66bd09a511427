# Fails the build when a source of the Qt-free layers names Qt. DIRS lists the folders;
# their subfolders named "desktop" are the Qt side of a layer and are not checked.
foreach(dir IN LISTS DIRS)
  file(GLOB files "${dir}/*.cpp" "${dir}/*.hpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" hits REGEX "#[ \t]*include[ \t]*[<\"](Q|qt6/|Qt)")
    if(hits)
      message(FATAL_ERROR "${f} includes Qt, which this layer must not use:\n${hits}")
    endif()
  endforeach()
endforeach()
