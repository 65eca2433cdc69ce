# Building the engine for one model. Included by the repository's
# CMakeLists.txt and by cmake/model/CMakeLists.txt, the small project with
# which tools/build-model.sh builds a model folder that lies anywhere against
# the engine of an existing build.

# The repository's top folder, whichever project includes this file.
get_filename_component(TARVEX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Compiler settings of the engine and of every model compiled against it:
# C++17, and floating-point results that do not depend on contraction or
# value-changing optimisations (the numbers of a fit have to be
# reproducible, whichever project compiled the model). Only the C interface
# of MPI is used.
macro(tarvex_compile_settings)
  set(CMAKE_CXX_STANDARD 17)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
  endif()
  add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
  add_compile_definitions(OMPI_SKIP_MPICXX=1 MPICH_SKIP_MPICXX=1)
endmacro()

# A model's sources as a static library built against the engine core
# (tests also use it for small models of their own).
function(tarvex_add_model target)
  add_library(${target} STATIC ${ARGN})
  target_link_libraries(${target} PUBLIC tarvex_core)
endfunction()

# Static libraries that call each other: link them as one group.
function(tarvex_link_group target model)
  target_link_libraries(${target} PRIVATE
    "-Wl,--start-group" tarvex_core ${model} "-Wl,--end-group")
endfunction()

# An executable of the engine takes the C++ run time (and GCC's support
# library) from their static archives: two shared libraries fewer for the
# dynamic loader to map and bind at every start, a few per cent of a small
# fit's whole process.
function(tarvex_static_runtime target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# The executable TARVEX7-<name>, in the folder out_dir, for the model whose
# source is the Model*.cpp files of the folder dir (Model.cpp and
# ModelStatic.cpp, in the shape of Work/).
function(tarvex_add_model_executable name dir out_dir)
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "Model folder name '${name}': use letters, digits, '_', '-', '.' "
                        "or '+' only (it names the executable TARVEX7-${name}).")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/Model*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "Model folder ${dir} holds no Model*.cpp (Model.cpp and "
                        "ModelStatic.cpp, as in Work/).")
  endif()
  tarvex_add_model(tarvex_model_${name} ${sources})
  add_executable(TARVEX7-${name} ${TARVEX_SOURCE_ROOT}/driver/main.cpp)
  tarvex_link_group(TARVEX7-${name} tarvex_model_${name})
  tarvex_static_runtime(TARVEX7-${name})
  set_target_properties(TARVEX7-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out_dir})
endfunction()
