# The program is built from one library a folder (the crash log: its files at
# the top of src/). Each declares the libraries of the program it uses (USES)
# and the external libraries it uses (LIBRARIES), and is declared after all it
# uses, so the order of the declarations is the layering, lowest first: a
# folder cannot use one declared after it.
#
# Every declaration is also written to ${LIROVEL_LAYERS_FILE}, which the
# layering test (tests/layering) holds the #include lines of src/ against: a
# folder includes only itself and what it declares, declares nothing it does
# not include, and no include goes round in a circle.

set(LIROVEL_LAYERS_FILE ${CMAKE_BINARY_DIR}/layers.txt)
set_property(GLOBAL PROPERTY LIROVEL_LAYERS "")

# Records a declaration: `files` are the unit's files relative to src/ (a
# folder as "folder/").
function(_lirovel_record_layer target files uses libraries)
  foreach(used IN LISTS uses)
    if(NOT TARGET ${used})
      message(FATAL_ERROR "${target} uses ${used}, which is not declared before it: "
                          "declare each library after those it uses")
    endif()
  endforeach()
  string(JOIN " " files ${files})
  string(JOIN " " uses ${uses})
  string(JOIN " " libraries ${libraries})
  set_property(GLOBAL APPEND PROPERTY LIROVEL_LAYERS "${target}\t${files}\t${uses}\t${libraries}")
endfunction()

# lirovel_library(<target> [FILES <file>...] [USES <target>...] [LIBRARIES <library>...])
# A static library of the .cpp files of the current folder (or of FILES), or
# an interface library when there are none.
function(lirovel_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;USES;LIBRARIES")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_FILES)
    set(sources ${arg_FILES})
    set(unit)
    foreach(file IN LISTS arg_FILES)
      if(folder)
        list(APPEND unit ${folder}/${file})
      else()
        list(APPEND unit ${file})
      endif()
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(unit ${folder}/)
  endif()
  _lirovel_record_layer(${target} "${unit}" "${arg_USES}" "${arg_LIBRARIES}")
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${scope} ${arg_USES} ${arg_LIBRARIES})
endfunction()

# lirovel_program(<target> FILES <file>... [USES <target>...] [LIBRARIES <library>...])
function(lirovel_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;USES;LIBRARIES")
  _lirovel_record_layer(${target} "${arg_FILES}" "${arg_USES}" "${arg_LIBRARIES}")
  add_executable(${target} ${arg_FILES})
  target_link_libraries(${target} PRIVATE ${arg_USES} ${arg_LIBRARIES})
endfunction()

# Writes the declarations, one a line, lowest first.
function(lirovel_write_layers)
  get_property(layers GLOBAL PROPERTY LIROVEL_LAYERS)
  string(JOIN "\n" text ${layers})
  file(CONFIGURE OUTPUT ${LIROVEL_LAYERS_FILE} CONTENT "${text}\n" @ONLY)
endfunction()
