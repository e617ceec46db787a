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

function(quorvale_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 16)
endfunction()
