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
# files that call the kernel under its own names define VL_MFC_KERNEL_NAMES before including
# anything, and batched with a file that already brought ui_names.h in they silently got the UI
# names instead (a lock taken twice, a hang). So the window layer (vlmfc) is not batched at all,
# and any other file that defines a macro before its includes stays out of the batches; a macro
# defined twice with different bodies is only g++'s warning "redefined", so read the warnings
# after adding a file.
#
# Off by default until one whole build and test run has passed with it (the last try left
# MfcRichEditTest's long-page case failing in the whole program, passing alone); then
# -DVELMOR_UNITY_BUILD=ON. The batches' #include lines carry the checkout's absolute path, so
# ccache can hit them from another clone only in its preprocessor mode (the preprocessor then
# runs on every batch of a warm build).
option(VELMOR_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(VELMOR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
if(VELMOR_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMOR_UNITY_BATCH_SIZE})
endif()
