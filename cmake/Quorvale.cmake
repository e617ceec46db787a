# Shared build settings: warnings, precompiled headers and unity batches.

# Sources of a folder, found anew when files are added (so parallel work rarely touches CMake files).
function(quorvale_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(quorvale_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-subobject-linkage)
  target_compile_definitions(${target} PRIVATE
    QUORVALE_VERSION="${PROJECT_VERSION}" QUORVALE_BUILD_NUMBER=${QUORVALE_BUILD_NUMBER})
endfunction()

# Unity batches by folder: each folder's sources (in name order) form batches of at most 16, so a
# file added to one folder shifts only that folder's batches, never every later one.
# Call it in the folder that creates the target (source properties belong to that folder).
function(quorvale_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(batch_size 16)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${target_dir})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${batch_size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${path} PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
endfunction()
