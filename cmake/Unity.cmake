# Unity build: each target's sources are compiled in batches, one translation unit per batch,
# so the headers they share (Qt, GoogleTest, Boost, the window layer) are parsed once per batch
# instead of once per file. On a cold cache that is most of the sanitizer build's time.
#
# Files of one batch share one scope. Two files that define the same name at file scope
# (a static function, an anonymous-namespace class, a test) stop the build with a
# redefinition error naming both; such a file leaves the batches with one line in the
# CMakeLists of the folder that adds it to its target:
#   set_source_files_properties(<file>.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# A file with its own compile options or definitions is compiled alone anyway.
#
# Not every fault is loud. A macro stays defined for the rest of its batch: the window layer's
# headers rename the kernel's thread, queue and wait calls to the UI thread's (ui_names.h), so a
# file that includes win/kernel.h alone and calls GetCurrentThreadId, Sleep, WaitFor... would get
# the UI names once batched after a file that brought ui_names.h in (a lock keyed on the wrong
# thread id, a hang). Such a file stays out of the batches, as do the layer's files that call the
# kernel under its own names (they define VL_MFC_KERNEL_NAMES before their includes) and any
# other file that defines a macro before its includes. A macro defined twice with different
# bodies is only a warning ("redefined"), so read the warnings after adding a file; a file
# that calls those names without the window layer's headers wants a look before it is batched.
#
# On by default for the sanitizer builds (the test command's and the fuzz build). The batches'
# #include lines carry the checkout's absolute path, so ccache can hit them from another clone
# only in its preprocessor mode (the preprocessor then runs on every batch of a warm build).
if(VELMOR_SANITIZE)
  set(_vl_unity_default ON)
else()
  set(_vl_unity_default OFF)
endif()
option(VELMOR_UNITY_BUILD "Compile each target's sources in batches" ${_vl_unity_default})
set(VELMOR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
if(VELMOR_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMOR_UNITY_BATCH_SIZE})
  # g++ takes a batch's sources for headers and warns of every test fixture in an anonymous
  # namespace that a TEST_F derives from ("-Wsubobject-linkage"), hundreds of lines that hide
  # the warnings worth reading. Each source has its own main file when compiled alone.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()
