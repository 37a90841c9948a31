# The layers of src/ as libraries, from the rows of src/layers.txt.
#
# A layer's library gets an include root of its own under the build folder
# that holds its folder alone (a link to it), and links the layers it builds
# on publicly: it then sees its own headers and those below it, and a header
# of a higher layer is not found when it is compiled.

set(TV_LAYER_TABLE ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TV_LAYER_TABLE})
file(STRINGS ${TV_LAYER_TABLE} tv_layer_rows REGEX "^[^#]")
foreach(row IN LISTS tv_layer_rows)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(POP_FRONT row folder library)
  set_property(GLOBAL PROPERTY TV_LAYER_LIBRARY_${folder} ${library})
  set_property(GLOBAL PROPERTY TV_LAYER_BELOW_${folder} ${row})
endforeach()

# tv_add_layer(FOLDER SOURCES...): the library of one row of the table.
function(tv_add_layer folder)
  get_property(library GLOBAL PROPERTY TV_LAYER_LIBRARY_${folder})
  if(NOT library OR library STREQUAL "-")
    message(FATAL_ERROR "src/${folder} is no layer with a library in ${TV_LAYER_TABLE}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${library})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  # No copy in place of the link: a copy would go stale.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)

  add_library(${library} STATIC ${ARGN})
  target_include_directories(${library} PUBLIC ${root})
  get_property(below GLOBAL PROPERTY TV_LAYER_BELOW_${folder})
  foreach(lower IN LISTS below)
    get_property(lower_library GLOBAL PROPERTY TV_LAYER_LIBRARY_${lower})
    if(NOT lower_library)
      message(FATAL_ERROR "src/${folder} builds on src/${lower}, which is no layer of ${TV_LAYER_TABLE}")
    endif()
    target_link_libraries(${library} PUBLIC ${lower_library})
  endforeach()
endfunction()
